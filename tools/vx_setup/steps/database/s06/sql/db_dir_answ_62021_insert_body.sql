
select @IROWCNT=@@ROWCOUNT
if @IROWCNT>0
begin
  if update(MOTCONSU_RESP_ID)
  begin
    update MOTCONSU set MOTCONSU_EV_ID = M.MOTCONSU_EV_ID
      from inserted
      inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
      inner join MOTCONSU M on M.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_RESP_ID
  end
  if update(FM_BILL_ID)
  begin
    update FM_BILL set MOTCONSU_EV_ID = MOTCONSU.MOTCONSU_EV_ID
      from inserted
      inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
      inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
  end
end

