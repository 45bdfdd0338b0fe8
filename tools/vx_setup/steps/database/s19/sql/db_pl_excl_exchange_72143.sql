create trigger PL_EXCL_EXCHANGE on PL_EXCL for UPDATE, INSERT
as
begin
  set nocount on
  declare @RECORD_ID int, @HL7_EVENTS_ID int
  -- The kernel's own trigger updates the row again (its GUID, the audit
  -- columns): one client statement records one event.
  if TRIGGER_NESTLEVEL(OBJECT_ID('PL_EXCL_EXCHANGE')) > 1
    return
  if update(FROM_DATE) or update(TO_DATE) or update(FROM_TIME) or update(TO_TIME) or update(PL_SUBJ_ID) or update(PL_LEG_ID) or update(NAME)
  begin
    declare ExchangeRows cursor local fast_forward for
      select i.PL_EXCL_ID
        from inserted i
        inner join PL_SUBJ on PL_SUBJ.PL_SUBJ_ID = i.PL_SUBJ_ID
       where IsNull(PL_SUBJ.EXCHANGE_CODE, '') <> ''
    open ExchangeRows
    fetch next from ExchangeRows into @RECORD_ID
    while @@FETCH_STATUS = 0
    begin
      if not exists (select * from PLANNING_EXCHANGE_LINKS where RECORD_ID = @RECORD_ID and REC_TYPE = 'E')
        insert into PLANNING_EXCHANGE_LINKS (RECORD_ID, REC_TYPE) values (@RECORD_ID, 'E')
      exec up_get_id 'PLANNING_EXCHANGE_EVENTS', 1, @HL7_EVENTS_ID output
      insert into PLANNING_EXCHANGE_EVENTS (PLANNING_EXCHANGE_EVENTS_ID, RECORD_ID, REC_TYPE, CREATION_DATE)
        values (@HL7_EVENTS_ID, @RECORD_ID, 'E', GetDate())
      fetch next from ExchangeRows into @RECORD_ID
    end
    close ExchangeRows
    deallocate ExchangeRows
  end
end
