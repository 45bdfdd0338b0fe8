select @irowcnt = count(*) from inserted
if @irowcnt > 0
begin
  if update(MOTCONSU_RESP_ID)
    update MOTCONSU set MOTCONSU_EV_ID = M.MOTCONSU_EV_ID
      from MOTCONSU, inserted, PATDIREC, MOTCONSU M
     where MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_RESP_ID
       and PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
       and PATDIREC.MOTCONSU_ID = M.MOTCONSU_ID
  if update(FM_BILL_ID)
    update FM_BILL set MOTCONSU_EV_ID = M.MOTCONSU_EV_ID
      from FM_BILL, inserted, PATDIREC, MOTCONSU M
     where FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
       and PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
       and PATDIREC.MOTCONSU_ID = M.MOTCONSU_ID
end
