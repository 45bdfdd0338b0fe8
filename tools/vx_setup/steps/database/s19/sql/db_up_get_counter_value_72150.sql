create procedure up_get_counter_value
  @KeyName varchar(30),
  @Shift integer,
  @Value integer output,
  @Template varchar(50) output
as
begin
  declare @ID integer, @LastResetDate datetime, @Measure varchar(1), @InitialValue integer,
          @ResetPeriod integer, @ResetHour integer, @Now datetime, @NewResetDate datetime,
          @Expired integer, @Units integer, @Err integer, @Rows integer, @Nested integer,
          @ErrMsg varchar(255)
  set DATEFIRST 1
  -- Called inside a caller's transaction, the procedure works under a
  -- savepoint and undoes only its own work on an error.
  set @Nested = @@TRANCOUNT
  if @Nested > 0
    save transaction up_get_counter_value
  else
    begin transaction
  if @Shift is null
    set @Shift = 0
  set @Now = getdate()
  set @NewResetDate = convert(datetime, convert(varchar(8), @Now, 112), 112)
  if not exists (select * from COUNTERS where KEY_NAME = @KeyName)
  begin
    exec up_get_id 'COUNTERS', 1, @ID = @ID output
    insert into COUNTERS (COUNTERS_ID, KEY_NAME, NAME, LAST_RESET_DATE, LAST_VALUE, TEMPLATE, IS_AUTOCREATED)
      values (@ID, @KeyName, @KeyName, @Now, 0, '%VALUE%', 1)
    set @Err = @@error
    if @Err <> 0
    begin
      set @ErrMsg = 'Error in up_get_counter_value - counter ' + isnull(@KeyName, '')
      if @Nested > 0
      begin
        if XACT_STATE() = 1
          rollback transaction up_get_counter_value
      end
      else if @@TRANCOUNT > 0
        rollback transaction
      raiserror 50002 @ErrMsg
      return 0
    end
  end
  select @ID = COUNTERS_ID,
         @LastResetDate = isnull(LAST_RESET_DATE, @Now),
         @Template = TEMPLATE,
         @Value = isnull(LAST_VALUE, 0),
         @Measure = RESET_PERIOD_MEASURE,
         @InitialValue = isnull(INITIAL_VALUE, 0),
         @ResetPeriod = RESET_PERIOD,
         @ResetHour = isnull(RESET_HOUR, 0)
    from COUNTERS with (ROWLOCK, UPDLOCK, HOLDLOCK)
   where KEY_NAME = @KeyName
  select @Err = @@error, @Rows = @@rowcount
  if @Err <> 0 or @Rows = 0
  begin
    set @ErrMsg = 'Error in up_get_counter_value - counter ' + isnull(@KeyName, '') + ' not exists'
    if @Nested > 0
    begin
      if XACT_STATE() = 1
        rollback transaction up_get_counter_value
    end
    else if @@TRANCOUNT > 0
      rollback transaction
    raiserror 50002 @ErrMsg
    return 0
  end
  set @Expired = 0
  if @Measure is not null and @ResetPeriod is not null
  begin
    if @Measure = 'D'
    begin
      if dateadd(dd, @ResetPeriod, dateadd(hh, @ResetHour, @LastResetDate)) < @Now
        set @Expired = 1
      set @Units = datediff(dd, @LastResetDate, @Now)
      if @Expired = 1 and @ResetPeriod > 0
        set @NewResetDate = dateadd(dd, (@Units / @ResetPeriod) * @ResetPeriod, @LastResetDate)
    end
    else if @Measure = 'W'
    begin
      if dateadd(wk, @ResetPeriod, dateadd(hh, @ResetHour, @LastResetDate)) < @Now
        set @Expired = 1
      set @Units = datediff(wk, @LastResetDate, @Now)
      if @Expired = 1 and @ResetPeriod > 0
        set @NewResetDate = dateadd(wk, (@Units / @ResetPeriod) * @ResetPeriod, @LastResetDate)
    end
    else if @Measure = 'M'
    begin
      if dateadd(mm, @ResetPeriod, dateadd(hh, @ResetHour, @LastResetDate)) < @Now
        set @Expired = 1
      set @Units = datediff(mm, @LastResetDate, @Now)
      if @Expired = 1 and @ResetPeriod > 0
        set @NewResetDate = dateadd(mm, (@Units / @ResetPeriod) * @ResetPeriod, @LastResetDate)
    end
    else if @Measure = 'Y'
    begin
      if dateadd(yy, @ResetPeriod, dateadd(hh, @ResetHour, @LastResetDate)) < @Now
        set @Expired = 1
      set @Units = datediff(yy, @LastResetDate, @Now)
      if @Expired = 1 and @ResetPeriod > 0
        set @NewResetDate = dateadd(yy, (@Units / @ResetPeriod) * @ResetPeriod, @LastResetDate)
    end
  end
  else if @Value < @InitialValue
    set @Expired = 1
  if @Expired = 1
    set @Value = @InitialValue
  if @Value + @Shift < @InitialValue
    set @Value = @InitialValue
  else
    set @Value = @Value + @Shift
  if @Expired = 1
    update COUNTERS set LAST_VALUE = @Value, LAST_RESET_DATE = @NewResetDate where COUNTERS_ID = @ID
  else
    update COUNTERS set LAST_VALUE = @Value where COUNTERS_ID = @ID
  set @Err = @@error
  if @Err <> 0
  begin
    set @ErrMsg = 'Error in up_get_counter_value - counter ' + isnull(@KeyName, '')
    if @Nested > 0
    begin
      if XACT_STATE() = 1
        rollback transaction up_get_counter_value
    end
    else if @@TRANCOUNT > 0
      rollback transaction
    raiserror 50002 @ErrMsg
    return 0
  end
  if @Nested = 0
    commit transaction
  return 0
end
