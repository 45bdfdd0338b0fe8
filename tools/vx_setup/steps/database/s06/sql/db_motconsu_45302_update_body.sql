select @urowcnt = count(*) from inserted
if @urowcnt > 0
begin
  if update(EV_NAME)
  begin
    update MOTCONSU set MOTCONSU_EV_ID = inserted.MOTCONSU_ID
      from MOTCONSU, inserted
     where MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_ID
       and inserted.EV_NAME is not null and inserted.EV_NAME <> ''
    update MOTCONSU set MOTCONSU_EV_ID = inserted.MOTCONSU_ID
      from MOTCONSU, inserted, PATDIREC, DIR_ANSW
     where inserted.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
       and PATDIREC.PATDIREC_ID = DIR_ANSW.PATDIREC_ID
       and DIR_ANSW.MOTCONSU_RESP_ID is not null
       and MOTCONSU.MOTCONSU_ID = DIR_ANSW.MOTCONSU_RESP_ID
       and inserted.EV_NAME is null
    update MOTCONSU set MOTCONSU_EV_ID = null
      from MOTCONSU, inserted
     where MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_ID
       and inserted.EV_NAME is null
    update MOTCONSU set MOTCONSU_EV_ID = null
      from MOTCONSU, inserted, PATDIREC, DIR_ANSW
     where inserted.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
       and PATDIREC.PATDIREC_ID = DIR_ANSW.PATDIREC_ID
       and DIR_ANSW.MOTCONSU_RESP_ID is not null
       and MOTCONSU.MOTCONSU_ID = DIR_ANSW.MOTCONSU_RESP_ID
       and inserted.EV_NAME is null
  end
  if update(MOTCONSU_EV_ID)
  begin
    update MOTCONSU set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from MOTCONSU, inserted, PATDIREC, DIR_ANSW
     where inserted.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
       and PATDIREC.PATDIREC_ID = DIR_ANSW.PATDIREC_ID
       and DIR_ANSW.MOTCONSU_RESP_ID is not null
       and MOTCONSU.MOTCONSU_ID = DIR_ANSW.MOTCONSU_RESP_ID
    update FM_BILL set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from FM_BILL, inserted, PATDIREC, DIR_ANSW
     where inserted.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
       and PATDIREC.PATDIREC_ID = DIR_ANSW.PATDIREC_ID
       and DIR_ANSW.MOTCONSU_RESP_ID is null
       and DIR_ANSW.FM_BILL_ID is not null
       and FM_BILL.FM_BILL_ID = DIR_ANSW.FM_BILL_ID
    update FM_BILL set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from FM_BILL, inserted
     where FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
    update FM_BILL set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from FM_BILL, inserted, PATDIREC, DIR_ANSW
     where inserted.FM_BILL_ID is null
       and inserted.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
       and PATDIREC.PATDIREC_ID = DIR_ANSW.PATDIREC_ID
       and DIR_ANSW.MOTCONSU_RESP_ID is null
       and FM_BILL.FM_BILL_ID = DIR_ANSW.FM_BILL_ID
  end
  if update(FM_BILL_ID)
    update FM_BILL set MOTCONSU_EV_ID = inserted.MOTCONSU_EV_ID
      from FM_BILL, inserted
     where FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
end
