
if @numrows > 0
begin
  /* Счетчики направлений уменьшаются на удаленные выполненные и отмененные строки */
  update PATDIREC set
    QUANTITY_DONE = IsNull(PATDIREC.QUANTITY_DONE, 0) - C.DONE_COUNT,
    QUANTITY_CANCEL = IsNull(PATDIREC.QUANTITY_CANCEL, 0) - C.CANCEL_COUNT
    from PATDIREC
    inner join (select deleted.PATDIREC_ID,
                       sum(case when IsNull(deleted.ANSW_STATE, 0) in (1, 2) then 1 else 0 end) DONE_COUNT,
                       sum(case when IsNull(deleted.ANSW_STATE, 0) = 2 then 1 else 0 end) CANCEL_COUNT
                  from deleted
                 group by deleted.PATDIREC_ID) C on C.PATDIREC_ID = PATDIREC.PATDIREC_ID
  /* Запланированные сеансы направлений без медикаментов уменьшаются на удаленные строки с записью */
  update PATDIREC set
    QUANTITY_PLANNED = IsNull(PATDIREC.QUANTITY_PLANNED, 0) - C.PLANNED_COUNT
    from PATDIREC
    inner join (select deleted.PATDIREC_ID,
                       sum(case when IsNull(deleted.PLANNING_ID, 0) > 0 then 1 else 0 end) PLANNED_COUNT
                  from deleted
                 where not exists (select * from PATDIREC_DRUGS
                                    where PATDIREC_DRUGS.PATDIREC_ID = deleted.PATDIREC_ID
                                      and PATDIREC_DRUGS.PATDIREC_DRUGS_ID > 0)
                 group by deleted.PATDIREC_ID) C on C.PATDIREC_ID = PATDIREC.PATDIREC_ID
  /* Талоны удаленных строк отвязываются от чужой записи */
  update FM_BILL set MOTCONSU_ID = null
    from deleted
    inner join FM_BILL on FM_BILL.FM_BILL_ID = deleted.FM_BILL_ID
   where IsNull(FM_BILL.MOTCONSU_ID, 0) <> IsNull(deleted.MOTCONSU_RESP_ID, 0)
end
