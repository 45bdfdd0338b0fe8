
if @numrows > 0
begin
  /* Счетчики направлений: новое количество минус старое по строкам со сменой статуса */
  if update(ANSW_STATE)
    update PATDIREC set
      QUANTITY_DONE = IsNull(PATDIREC.QUANTITY_DONE, 0) + C.DONE_COUNT,
      QUANTITY_CANCEL = IsNull(PATDIREC.QUANTITY_CANCEL, 0) + C.CANCEL_COUNT
      from PATDIREC
      inner join (select R.PATDIREC_ID, sum(R.DONE_COUNT) DONE_COUNT, sum(R.CANCEL_COUNT) CANCEL_COUNT
                    from (select inserted.PATDIREC_ID,
                                 case when IsNull(inserted.ANSW_STATE, 0) in (1, 2) then 1 else 0 end DONE_COUNT,
                                 case when IsNull(inserted.ANSW_STATE, 0) = 2 then 1 else 0 end CANCEL_COUNT
                            from inserted
                            inner join deleted on deleted.DIR_ANSW_ID = inserted.DIR_ANSW_ID
                           where IsNull(inserted.ANSW_STATE, 0) <> IsNull(deleted.ANSW_STATE, 0)
                          union all
                          select deleted.PATDIREC_ID,
                                 case when IsNull(deleted.ANSW_STATE, 0) in (1, 2) then -1 else 0 end,
                                 case when IsNull(deleted.ANSW_STATE, 0) = 2 then -1 else 0 end
                            from inserted
                            inner join deleted on deleted.DIR_ANSW_ID = inserted.DIR_ANSW_ID
                           where IsNull(inserted.ANSW_STATE, 0) <> IsNull(deleted.ANSW_STATE, 0)) R
                   group by R.PATDIREC_ID) C on C.PATDIREC_ID = PATDIREC.PATDIREC_ID
  /* Запланированные сеансы направлений без медикаментов: строки, получившие или потерявшие запись */
  if update(PLANNING_ID)
    update PATDIREC set
      QUANTITY_PLANNED = IsNull(PATDIREC.QUANTITY_PLANNED, 0) + C.PLANNED_COUNT
      from PATDIREC
      inner join (select R.PATDIREC_ID, sum(R.PLANNED_COUNT) PLANNED_COUNT
                    from (select inserted.PATDIREC_ID,
                                 case when IsNull(inserted.PLANNING_ID, 0) > 0 then 1 else 0 end PLANNED_COUNT
                            from inserted
                            inner join deleted on deleted.DIR_ANSW_ID = inserted.DIR_ANSW_ID
                           where IsNull(inserted.PLANNING_ID, 0) = 0 or IsNull(deleted.PLANNING_ID, 0) = 0
                          union all
                          select deleted.PATDIREC_ID,
                                 case when IsNull(deleted.PLANNING_ID, 0) > 0 then -1 else 0 end
                            from inserted
                            inner join deleted on deleted.DIR_ANSW_ID = inserted.DIR_ANSW_ID
                           where IsNull(inserted.PLANNING_ID, 0) = 0 or IsNull(deleted.PLANNING_ID, 0) = 0) R
                   where not exists (select * from PATDIREC_DRUGS
                                      where PATDIREC_DRUGS.PATDIREC_ID = R.PATDIREC_ID
                                        and PATDIREC_DRUGS.PATDIREC_DRUGS_ID > 0)
                   group by R.PATDIREC_ID) C on C.PATDIREC_ID = PATDIREC.PATDIREC_ID
  /* Ответная запись без события получает событие записи направления */
  if update(MOTCONSU_RESP_ID)
    update MOTCONSU set MOTCONSU_EV_ID = M.MOTCONSU_EV_ID
      from inserted
      inner join deleted on deleted.DIR_ANSW_ID = inserted.DIR_ANSW_ID
      inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
      inner join MOTCONSU M on M.MOTCONSU_ID = PATDIREC.MOTCONSU_ID
      inner join MOTCONSU on MOTCONSU.MOTCONSU_ID = inserted.MOTCONSU_RESP_ID
     where IsNull(inserted.MOTCONSU_RESP_ID, 0) <> IsNull(deleted.MOTCONSU_RESP_ID, 0)
       and MOTCONSU.MOTCONSU_EV_ID is null
       and M.MOTCONSU_EV_ID is not null
  /* Старый талон отвязывается от записи, новый привязывается к ответной записи */
  if update(FM_BILL_ID) or update(MOTCONSU_RESP_ID)
  begin
    update FM_BILL set MOTCONSU_ID = null
      from inserted
      inner join deleted on deleted.DIR_ANSW_ID = inserted.DIR_ANSW_ID
      inner join FM_BILL on FM_BILL.FM_BILL_ID = deleted.FM_BILL_ID
     where IsNull(inserted.FM_BILL_ID, 0) <> IsNull(deleted.FM_BILL_ID, 0)
       and FM_BILL.MOTCONSU_ID is not null
    update FM_BILL set MOTCONSU_ID = inserted.MOTCONSU_RESP_ID
      from inserted
      inner join FM_BILL on FM_BILL.FM_BILL_ID = inserted.FM_BILL_ID
  end
  /* Талон может быть привязан только к одной строке плана */
  if update(FM_BILL_ID)
    if exists (select DIR_ANSW.FM_BILL_ID from DIR_ANSW
                inner join (select distinct FM_BILL_ID from inserted where inserted.FM_BILL_ID > 0) B
                        on B.FM_BILL_ID = DIR_ANSW.FM_BILL_ID
                group by DIR_ANSW.FM_BILL_ID
               having count(DIR_ANSW.DIR_ANSW_ID) > 1)
    begin
      select @ERRNO = 50001,
             @ERRMSG = 'Cannot INSERT DIR_ANSW. FM_BILL can be linked to only one DIR_ANSW.'
      goto error
    end
end
