create trigger [dbo].[PLANNING_AUTO_NOTIFY] on [dbo].[PLANNING] for UPDATE, INSERT as
begin
  set nocount on
  if not (update(DATE_CONS) or update(HEURE) or update(DUREE) or update(PL_SUBJ_ID) or update(DATE_START) or
          update(PL_EXAM_ID) or update(PATIENTS_ID) or update(CANCELLED) or update(STATUS) or update(NOT_ACCEPTED))
    return

  declare @Hours int, @FromTime datetime, @ToTime datetime, @Template varchar(4000)
  select top 1 @Hours = SEND_SMS_FOR_N_HOURS,
         @FromTime = NOT_SEND_SMS_FROM_TIME - dateadd(day, datediff(day, 0, NOT_SEND_SMS_FROM_TIME), 0),
         @ToTime = NOT_SEND_SMS_TO_TIME - dateadd(day, datediff(day, 0, NOT_SEND_SMS_TO_TIME), 0),
         @Template = SMS_TEMPLATE
    from CALL_CENTER_PARAMS
   where AUTO_SMS_REM_ON_RECEPTION = 1
  if @Hours is null or @Template is null
    return

  declare @SmsId int, @PlanningId int, @StartDate datetime, @MedecinName varchar(255), @SpecName varchar(255),
          @ExamName varchar(255), @PatientId int, @Phone varchar(20), @Confirmed int, @Cancelled int, @Changed int,
          @ActionName varchar(60), @ExamTime varchar(20), @Body varchar(4000), @SendTime datetime,
          @SendDate datetime, @SendClock datetime, @Now datetime, @Today datetime
  set @Now = getdate()
  set @Today = dateadd(day, datediff(day, 0, @Now), 0)

  declare NotifyCur cursor local forward_only for
    select (select top 1 m.SMS_MESSAGES_ID from SMS_MESSAGES m
             where m.REC_ID = i.PLANNING_ID and m.REC_TYPE = 'PLANNING_AUTO_NOTIFY' and IsNull(m.STATUS, 0) in (0, 1)),
           i.PLANNING_ID, i.DATE_START,
           IsNull((select md.NOM from PL_SUBJ s join MEDECINS md on md.MEDECINS_ID = s.MEDECINS_ID
                    where s.PL_SUBJ_ID = i.PL_SUBJ_ID), ''),
           IsNull((select s.NAME from PL_SUBJ s where s.PL_SUBJ_ID = i.PL_SUBJ_ID), ''),
           IsNull((select e.NAME from PL_EXAM e where e.PL_EXAM_ID = i.PL_EXAM_ID), ''),
           i.PATIENTS_ID, dbo.GetPatientMobilePhone(i.PATIENTS_ID, 1),
           case when IsNull(d.NOT_ACCEPTED, 0) = 1 and IsNull(i.NOT_ACCEPTED, 0) = 0 then 1 else 0 end,
           case when i.STATUS = 1 or i.CANCELLED = 1 then 1 else 0 end,
           case when d.PLANNING_ID is not null then 1 else 0 end
      from inserted i
      join PATIENTS p on p.PATIENTS_ID = i.PATIENTS_ID
      left join deleted d on d.PLANNING_ID = i.PLANNING_ID
     where IsNull(p.NOT_SEND_SMS, 0) = 0
       and IsNull(i.STATUS, 0) in (0, 1)
       and IsNull(i.DATE_START, getdate()) > getdate()
       and IsNull(i.SOURCE_PLANNING_ID, 0) = 0
  open NotifyCur
  fetch next from NotifyCur into @SmsId, @PlanningId, @StartDate, @MedecinName, @SpecName, @ExamName, @PatientId,
                                 @Phone, @Confirmed, @Cancelled, @Changed
  while @@fetch_status = 0
  begin
    if IsNull(@Phone, '') <> ''
    begin
      if @Confirmed = 1
        set @ActionName = 'Запись подтверждена'
      else if @Cancelled = 1
        set @ActionName = 'Запись отменена'
      else if @Changed = 1
        set @ActionName = 'Запись изменена'
      else
        set @ActionName = 'Новая запись'
      set @ExamTime = convert(varchar(8), @StartDate, 4) + ' ' + substring(convert(varchar(8), @StartDate, 108), 1, 5)
      set @Body = replace(@Template, '%ActionName%', @ActionName)
      set @Body = replace(@Body, '%MedecinName%', @MedecinName)
      set @Body = replace(@Body, '%SpecName%', @SpecName)
      set @Body = replace(@Body, '%ExamName%', @ExamName)
      set @Body = replace(@Body, '%ExamTime%', @ExamTime)

      -- the sending time, moved out of the quiet period
      if @Cancelled = 1
        set @SendTime = @Now
      else
        set @SendTime = dateadd(hour, -@Hours, @StartDate)
      if @FromTime is not null and @ToTime is not null
      begin
        set @SendDate = dateadd(day, datediff(day, 0, @SendTime), 0)
        set @SendClock = @SendTime - @SendDate
        if @FromTime > @ToTime
        begin
          -- a period over midnight
          if @SendClock >= @FromTime or @SendClock <= @ToTime
          begin
            if @SendClock <= @ToTime
              set @SendDate = @SendDate - 1
            set @SendClock = @FromTime
            if @Cancelled = 1 and @SendDate + @SendClock < @Now
            begin
              set @SendDate = @Today + 1
              set @SendClock = @ToTime
            end
          end
        end
        else if @FromTime < @ToTime
        begin
          -- a period within the day
          if @SendClock >= @FromTime and @SendClock <= @ToTime
          begin
            set @SendClock = @FromTime
            if @Cancelled = 1 and @SendDate + @SendClock < @Now
              set @SendClock = @ToTime
          end
        end
        set @SendTime = @SendDate + @SendClock
      end

      -- nothing before today, nor a reminder of an appointment of today or tomorrow
      if not (dateadd(day, datediff(day, 0, @SendTime), 0) < @Today or (@Cancelled = 0 and @StartDate < @Today + 2))
      begin
        if @SmsId is not null
          update SMS_MESSAGES
             set SENDED_DATETIME = @SendTime, PHONE = @Phone, PATIENTS_ID = @PatientId, BODY = @Body
           where SMS_MESSAGES_ID = @SmsId
        else
          exec CreateSMS @PatientId, @Phone, @SendTime, @Body, @PlanningId, 'PLANNING_AUTO_NOTIFY'
      end
    end
    fetch next from NotifyCur into @SmsId, @PlanningId, @StartDate, @MedecinName, @SpecName, @ExamName, @PatientId,
                                   @Phone, @Confirmed, @Cancelled, @Changed
  end
  close NotifyCur
  deallocate NotifyCur
end
