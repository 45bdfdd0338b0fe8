
if @numrows > 0
begin
  /* ¬ыполненные и отмененные строки плана в счетчиках направлений */
  if update(ANSW_STATE)
    update PATDIREC set
      QUANTITY_DONE = IsNull(PATDIREC.QUANTITY_DONE, 0) + C.DONE_COUNT,
      QUANTITY_CANCEL = IsNull(PATDIREC.QUANTITY_CANCEL, 0) + C.CANCEL_COUNT
      from PATDIREC
      inner join (select inserted.PATDIREC_ID,
                         sum(case when IsNull(inserted.ANSW_STATE, 0) in (1, 2) then 1 else 0 end) DONE_COUNT,
                         sum(case when IsNull(inserted.ANSW_STATE, 0) = 2 then 1 else 0 end) CANCEL_COUNT
                    from inserted
                   group by inserted.PATDIREC_ID) C on C.PATDIREC_ID = PATDIREC.PATDIREC_ID
  /* «апланированные сеансы направлений без медикаментов */
  if update(PLANNING_ID)
    update PATDIREC set
      QUANTITY_PLANNED = IsNull(PATDIREC.QUANTITY_PLANNED, 0) + C.PLANNED_COUNT
      from PATDIREC
      inner join (select inserted.PATDIREC_ID,
                         sum(case when IsNull(inserted.PLANNING_ID, 0) > 0 then 1 else 0 end) PLANNED_COUNT
                    from inserted
                   where not exists (select * from PATDIREC_DRUGS
                                      where PATDIREC_DRUGS.PATDIREC_ID = inserted.PATDIREC_ID
                                        and PATDIREC_DRUGS.PATDIREC_DRUGS_ID > 0)
                   group by inserted.PATDIREC_ID) C on C.PATDIREC_ID = PATDIREC.PATDIREC_ID
  /* ќтветна€ запись без событи€ получает событие записи направлени€ */
  if update(MOTCONSU_RESP_ID)
    update MOTCONSU set MOTCONSU_EV_ID = M.MOTCONSU_EV_ID
      from inserted
      inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
      inner join MOTCONSU M on M.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_RESP_ID
     where MOTCONSU.MOTCONSU_EV_ID is null
       and M.MOTCONSU_EV_ID is not null
  /* “алон строки плана прив€зываетс€ к ответной записи */
  if update(FM_BILL_ID) or update(MOTCONSU_RESP_ID)
    update FM_BILL set MOTCONSU_ID = inserted.MOTCONSU_RESP_ID
      from inserted
      inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
  /* “алон может быть прив€зан только к одной строке плана */
  if update(FM_BILL_ID)
    if exists (select DIR_ANSW.FM_BILL_ID from DIR_ANSW
                inner join (select distinct FM_BILL_ID from inserted where inserted.FM_BILL_ID > 0) B
                        on B.FM_BILL_ID = DIR_ANSW.FM_BILL_ID
                group by DIR_ANSW.FM_BILL_ID
               having count(DIR_ANSW.DIR_ANSW_ID) > 1)
    begin
      select @ERRNO = 50001,
             @ERRMSG = 'Cannot INSERT DIR_ANSW. FM_BILL can be linked to only one DIR_ANSW.'
      /* the insert trigger's error exit shows the child's text */
      select @ERRCHILD = @ERRMSG
      goto error
    end
end
