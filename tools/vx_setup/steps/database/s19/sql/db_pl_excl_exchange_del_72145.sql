create trigger PL_EXCL_EXCHANGE_DEL on PL_EXCL for DELETE
as
begin
  set nocount on
  declare @RECORD_ID int, @HL7_EVENTS_ID int, @ACTION_TYPE varchar(1)
  declare ExchangeRows cursor local fast_forward for
    select i.PL_EXCL_ID, 'D'
      from deleted i
      inner join PL_SUBJ on PL_SUBJ.PL_SUBJ_ID = i.PL_SUBJ_ID
     where IsNull(PL_SUBJ.EXCHANGE_CODE, '') <> ''
  open ExchangeRows
  fetch next from ExchangeRows into @RECORD_ID, @ACTION_TYPE
  while @@FETCH_STATUS = 0
  begin
    exec up_get_id 'PLANNING_EXCHANGE_EVENTS', 1, @HL7_EVENTS_ID output
    insert into PLANNING_EXCHANGE_EVENTS (PLANNING_EXCHANGE_EVENTS_ID, RECORD_ID, REC_TYPE, ACTION_TYPE, CREATION_DATE)
      values (@HL7_EVENTS_ID, @RECORD_ID, 'E', @ACTION_TYPE, GetDate())
    fetch next from ExchangeRows into @RECORD_ID, @ACTION_TYPE
  end
  close ExchangeRows
  deallocate ExchangeRows
end
