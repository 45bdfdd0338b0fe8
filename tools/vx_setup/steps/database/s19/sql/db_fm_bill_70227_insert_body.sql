
if @numrows > 0
  update FM_BILL set BILL_NUM = FM_BILL.FM_BILL_ID
    from FM_BILL
    inner join inserted on inserted.FM_BILL_ID = FM_BILL.FM_BILL_ID
