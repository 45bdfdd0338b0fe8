select @BillDetID = FM_BILLDET_PAY.FM_BILLDET_ID
  from inserted, FM_BILLDET_PAY
 where FM_BILLDET_PAY.FM_BILLDET_PAY_ID = inserted.FM_BILLDET_PAY_ID
exec RenderServ @BillDetID
