select @irowcnt = count(*) from inserted
if @irowcnt > 0 and update(FM_BILL_ID)
  update FM_BILL set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
    from FM_BILL, inserted
   where FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
