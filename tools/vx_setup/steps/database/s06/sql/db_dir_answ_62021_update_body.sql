
select @UROWCNT=@@ROWCOUNT
if @UROWCNT>0
begin
  if update(MOTCONSU_RESP_ID)
  begin
    /* Обрабатываем старые значения изменившихся записей (MOTCONSU_RESP_ID) */
    update MOTCONSU set MOTCONSU_EV_ID = null
      from MOTCONSU
     where MOTCONSU.MOTCONSU_ID in (select deleted.MOTCONSU_RESP_ID
                                      from inserted
                                      inner join deleted on deleted.DIR_ANSW_ID = inserted.DIR_ANSW_ID
                                      left outer join DIR_ANSW on DIR_ANSW.MOTCONSU_RESP_ID = deleted.MOTCONSU_RESP_ID
                                      left outer join PATDIREC on PATDIREC.PATDIREC_ID = deleted.PATDIREC_ID
                                     where inserted.MOTCONSU_RESP_ID <> deleted.MOTCONSU_RESP_ID
                                       and PATDIREC.MOTCONSU_ID is not null
                                     group by deleted.MOTCONSU_RESP_ID
                                    having count(DIR_ANSW.DIR_ANSW_ID) = 0)
    /* Обрабатываем новые значения изменившихся записей (MOTCONSU_RESP_ID) */
    /* Прописываем событие ответным записям */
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

