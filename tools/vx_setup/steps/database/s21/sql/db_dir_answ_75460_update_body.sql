
if @numrows > 0
begin
  /* —четчики направлений: новое количество минус старое по строкам со сменой статуса */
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
  /* «апланированные сеансы направлений без медикаментов: строки, получившие или потер€вшие запись */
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
  /* —роки направлени€ с медикаментами по строкам плана, кроме отмененных */
  if update(PLANE_DATE) or update(COMPLETED_DATE)
    update PATDIREC set
      BEGIN_DATE_TIME = D.BEGIN_DATE,
      END_DATE_TIME = D.END_DATE
      from PATDIREC
      inner join (select DIR_ANSW.PATDIREC_ID,
                         min(case when DIR_ANSW.COMPLETED_DATE > 0 then DIR_ANSW.COMPLETED_DATE
                                  else DIR_ANSW.PLANE_DATE end) BEGIN_DATE,
                         max(case when DIR_ANSW.COMPLETED_DATE > 0 then DIR_ANSW.COMPLETED_DATE
                                  else DIR_ANSW.PLANE_DATE end) END_DATE
                    from DIR_ANSW
                   where DIR_ANSW.PATDIREC_ID in (select inserted.PATDIREC_ID from inserted)
                     and exists (select * from PATDIREC_DRUGS where PATDIREC_DRUGS.PATDIREC_ID = DIR_ANSW.PATDIREC_ID)
                     and DIR_ANSW.PLANE_DATE is not null
                     and DIR_ANSW.ANSW_STATE <> 2
                   group by DIR_ANSW.PATDIREC_ID) D on D.PATDIREC_ID = PATDIREC.PATDIREC_ID
  /* ќтветна€ запись без событи€ получает событие записи направлени€ */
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
  /* —трока, потер€вша€ ответную запись, снова активна, если не отменена */
  if update(MOTCONSU_RESP_ID)
    update DIR_ANSW set ANSW_STATE = 0
      from inserted
      inner join DIR_ANSW on DIR_ANSW.DIR_ANSW_ID = inserted.DIR_ANSW_ID
     where inserted.MOTCONSU_RESP_ID is null
       and inserted.ANSW_STATE is not null
       and inserted.ANSW_STATE not in (0, 2)
  /* —рок действи€ результата направлени€: по типу событи€ ответной записи, иначе без типа событи€ */
  if update(MOTCONSU_RESP_ID)
    update PATDIREC set RESULT_EXPIRY_DATE =
           case when E1.EXPIRY_INTERVAL is not null then
                  case E1.EXPIRY_INTERVAL_TYPE
                    when 0 then dateadd(minute, E1.EXPIRY_INTERVAL, R.DATE_CONSULTATION)
                    when 1 then dateadd(hour, E1.EXPIRY_INTERVAL, R.DATE_CONSULTATION)
                    when 2 then dateadd(day, E1.EXPIRY_INTERVAL, R.DATE_CONSULTATION)
                    when 3 then dateadd(month, E1.EXPIRY_INTERVAL, R.DATE_CONSULTATION) end
                else
                  case E0.EXPIRY_INTERVAL_TYPE
                    when 0 then dateadd(minute, E0.EXPIRY_INTERVAL, R.DATE_CONSULTATION)
                    when 1 then dateadd(hour, E0.EXPIRY_INTERVAL, R.DATE_CONSULTATION)
                    when 2 then dateadd(day, E0.EXPIRY_INTERVAL, R.DATE_CONSULTATION)
                    when 3 then dateadd(month, E0.EXPIRY_INTERVAL, R.DATE_CONSULTATION) end
           end
      from inserted
      inner join PATDIREC on PATDIREC.PATDIREC_ID = inserted.PATDIREC_ID
      inner join MOTCONSU R on R.MOTCONSU_ID = inserted.MOTCONSU_RESP_ID
      left outer join MOTCONSU EV on EV.MOTCONSU_ID = R.MOTCONSU_EV_ID
      left outer join PL_EXAM_EXPIRATION E1 on E1.PL_EXAM_ID = PATDIREC.PL_EXAM_ID
                                           and E1.MOTCONSU_EVENT_TYPES_ID = EV.MOTCONSU_EVENT_TYPES_ID
      left outer join PL_EXAM_EXPIRATION E0 on E0.PL_EXAM_ID = PATDIREC.PL_EXAM_ID
                                           and E0.MOTCONSU_EVENT_TYPES_ID is null
     where IsNull(PATDIREC.PATDIREC_KIND, 0) = 0
       and (E1.EXPIRY_INTERVAL is not null or E0.EXPIRY_INTERVAL is not null)
  /* —тарый талон отв€зываетс€ от записи, новый прив€зываетс€ к ответной записи */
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
      goto error
    end
end
/* ========= End of custom trigger section ========= */
