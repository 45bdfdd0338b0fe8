create trigger PLANNING_EXCHANGE on PLANNING for UPDATE, INSERT
as
begin
  set nocount on
  declare @RECORD_ID int, @HL7_EVENTS_ID int, @ACTION_TYPE varchar(1)
  -- The kernel's own trigger updates the row again (its GUID, the audit
  -- columns): one client statement records one event.
  if TRIGGER_NESTLEVEL(OBJECT_ID('PLANNING_EXCHANGE')) > 1
    return
  if update(DATE_CONS) or update(HEURE) or update(DUREE) or update(PL_SUBJ_ID) or update(PL_EXAM_ID) or update(PATIENTS_ID) or update(STATUS) or update(CANCELLED)
  begin
    declare ExchangeRows cursor local fast_forward for
      select i.PLANNING_ID, case when IsNull(i.STATUS, 0) = 1 then 'D' when i.CANCELLED = 1 then 'A' else 'U' end
        from inserted i
        inner join PL_SUBJ on PL_SUBJ.PL_SUBJ_ID = i.PL_SUBJ_ID
       where IsNull(PL_SUBJ.EXCHANGE_CODE, '') <> ''
         and IsNull(i.STATUS, 0) in (0, 1)
    open ExchangeRows
    fetch next from ExchangeRows into @RECORD_ID, @ACTION_TYPE
    while @@FETCH_STATUS = 0
    begin
      if not exists (select * from PLANNING_EXCHANGE_LINKS where RECORD_ID = @RECORD_ID and REC_TYPE = 'P')
        insert into PLANNING_EXCHANGE_LINKS (RECORD_ID, REC_TYPE) values (@RECORD_ID, 'P')
      exec up_get_id 'PLANNING_EXCHANGE_EVENTS', 1, @HL7_EVENTS_ID output
      insert into PLANNING_EXCHANGE_EVENTS (PLANNING_EXCHANGE_EVENTS_ID, RECORD_ID, REC_TYPE, ACTION_TYPE, CREATION_DATE)
        values (@HL7_EVENTS_ID, @RECORD_ID, 'P', @ACTION_TYPE, GetDate())
      fetch next from ExchangeRows into @RECORD_ID, @ACTION_TYPE
    end
    close ExchangeRows
    deallocate ExchangeRows
  end
end
