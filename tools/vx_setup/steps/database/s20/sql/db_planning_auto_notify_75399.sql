CREATE TRIGGER [dbo].[PLANNING_AUTO_NOTIFY] ON [dbo].[PLANNING]
FOR UPDATE, INSERT
AS
BEGIN
  -- One pending SMS reminder per appointment: made for a new or changed
  -- appointment of a patient that still lies ahead, changed in place while
  -- it waits to be sent.
  SET NOCOUNT ON
  if not (update(DATE_CONS) or update(HEURE) or update(DUREE) or update(PL_SUBJ_ID) or update(PL_EXAM_ID) or
          update(PATIENTS_ID) or update(CANCELLED) or update(STATUS) or update(NOT_ACCEPTED))
    return

  declare @Hours int, @FromTime datetime, @ToTime datetime, @Template varchar(4000), @Now datetime,
          @CurTime datetime
  select @Hours = SEND_SMS_FOR_N_HOURS, @FromTime = NOT_SEND_SMS_FROM_TIME, @ToTime = NOT_SEND_SMS_TO_TIME,
         @Template = SMS_TEMPLATE
    from CALL_CENTER_PARAMS
   where AUTO_SMS_REM_ON_RECEPTION = 1
  if @Hours is null or @Template is null
    return

  -- The quiet period, against the time of day of the change; none while a
  -- bound is not set.
  set @Now = GetDate()
  set @CurTime = convert(datetime, convert(varchar(8), @Now, 108), 108)
  if @FromTime is not null and @ToTime is not null
  begin
    if @FromTime > @ToTime
    begin
      if not (@CurTime < @FromTime and @CurTime > @ToTime)
        return
    end
    else if @FromTime < @ToTime
    begin
      if not (@CurTime < @FromTime or @CurTime > @ToTime)
        return
    end
    else
      return
  end

  declare @SmsId int, @PlanningId int, @StartDate datetime, @MedecinName varchar(255), @SpecName varchar(255),
          @ExamName varchar(255), @PatientId int, @Phone varchar(20), @Body varchar(4000), @SendDate datetime
  declare curAutoNotify cursor local forward_only for
    select (select max(m.SMS_MESSAGES_ID) from SMS_MESSAGES m
             where m.REC_ID = i.PLANNING_ID and m.REC_TYPE = 'PLANNING_AUTO_NOTIFY' and IsNull(m.STATUS, 0) in (0, 1)),
           i.PLANNING_ID, i.DATE_START, IsNull(md.NOM, ''), IsNull(s.NAME, ''), IsNull(e.NAME, ''), i.PATIENTS_ID,
           dbo.GetPatientMobilePhone(i.PATIENTS_ID, 1)
      from inserted i
     inner join PATIENTS p on p.PATIENTS_ID = i.PATIENTS_ID
      left outer join PL_SUBJ s on s.PL_SUBJ_ID = i.PL_SUBJ_ID
      left outer join MEDECINS md on md.MEDECINS_ID = s.MEDECINS_ID
      left outer join PL_EXAM e on e.PL_EXAM_ID = i.PL_EXAM_ID
     where IsNull(i.STATUS, 0) in (0, 1)
       and IsNull(i.DATE_START, @Now) > @Now
       and IsNull(i.SOURCE_PLANNING_ID, 0) = 0
  open curAutoNotify
  fetch next from curAutoNotify into @SmsId, @PlanningId, @StartDate, @MedecinName, @SpecName, @ExamName,
    @PatientId, @Phone
  while @@FETCH_STATUS = 0
  begin
    if IsNull(@Phone, '') <> ''
    begin
      set @Body = replace(replace(replace(replace(@Template, '%MedecinName%', @MedecinName), '%SpecName%', @SpecName),
                                  '%ExamName%', @ExamName), '%ExamTime%', convert(varchar(8), @StartDate, 108))
      set @SendDate = dateadd(hour, -@Hours, @StartDate)
      if @SmsId is not null
        update SMS_MESSAGES set SENDED_DATETIME = @SendDate, PHONE = @Phone, PATIENTS_ID = @PatientId, BODY = @Body
         where SMS_MESSAGES_ID = @SmsId
      else
        exec CreateSMS @PatientId, @Phone, @SendDate, @Body, @PlanningId, 'PLANNING_AUTO_NOTIFY'
    end
    fetch next from curAutoNotify into @SmsId, @PlanningId, @StartDate, @MedecinName, @SpecName, @ExamName,
      @PatientId, @Phone
  end
  close curAutoNotify
  deallocate curAutoNotify
END
