
/* Deletable rows are refused (the rows are gone by now, so the test finds none) */
declare @CanDelete int
select @CanDelete = max(cast(dbo.CanDeleteDirAnsw(DIR_ANSW_ID) as int)) from deleted
if @CanDelete = 1
begin
  select @ERRNO = 50002, @ERRMSG = 'Cannot delete DIR_ANSW.'
  select @ERRPARENT = @ERRMSG
  goto error
end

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
  /* Сроки направления с медикаментами по оставшимся строкам плана, кроме отмененных */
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
                 where DIR_ANSW.PATDIREC_ID in (select deleted.PATDIREC_ID from deleted)
                   and exists (select * from PATDIREC_DRUGS where PATDIREC_DRUGS.PATDIREC_ID = DIR_ANSW.PATDIREC_ID)
                   and DIR_ANSW.PLANE_DATE is not null
                   and DIR_ANSW.ANSW_STATE <> 2
                 group by DIR_ANSW.PATDIREC_ID) D on D.PATDIREC_ID = PATDIREC.PATDIREC_ID
  /* Талоны удаленных строк отвязываются от чужой записи */
  update FM_BILL set MOTCONSU_ID = null
    from deleted
    inner join FM_BILL on FM_BILL.FM_BILL_ID = deleted.FM_BILL_ID
   where IsNull(FM_BILL.MOTCONSU_ID, 0) <> IsNull(deleted.MOTCONSU_RESP_ID, 0)
end
