CREATE TRIGGER [dbo].[PLANNING_HL7] ON [dbo].[PLANNING]
FOR INSERT, UPDATE
AS
BEGIN
  SET NOCOUNT ON

  if not exists (select * from FM_PARAMS where PRM_NAME = 'ISCHECKHL7' and PRM_VALUE = '1')
    return

  if update(DATE_CONS) or update(HEURE) or update(DUREE) or update(PL_SUBJ_ID) or update(PL_EXAM_ID) or
     update(PATIENTS_ID) or update(CANCELLED) or update(STATUS)
  begin
    declare @PLANNING_ID int, @ACTION_TYPE varchar(1), @EXT_CODE varchar(64), @HL7_EVENTS_ID int

    -- 'D' for a status of 1, 'C' for a new appointment, else 'U'
    declare curPlanning cursor local forward_only for
      select i.PLANNING_ID,
             case when i.STATUS = 1 then 'D' when d.PLANNING_ID is null then 'C' else 'U' end,
             i.HL7_ACCESSION_NUMBER
      from inserted i
      inner loop join PL_SUBJ s on s.PL_SUBJ_ID = i.PL_SUBJ_ID
      inner loop join HL7_MODALITY m on m.HL7_MODALITY_ID = s.HL7_MODALITY_ID and m.HL7_ENABLED = 1
      left outer loop join deleted d on d.PLANNING_ID = i.PLANNING_ID
      where isnull(i.STATUS, 0) in (0, 1)

    open curPlanning
    fetch next from curPlanning into @PLANNING_ID, @ACTION_TYPE, @EXT_CODE
    while @@FETCH_STATUS = 0
    begin
      exec up_get_id 'HL7_EVENTS', 1, @HL7_EVENTS_ID output
      insert into HL7_EVENTS (HL7_EVENTS_ID, REC_ID, REC_TYPE, ACTION_TYPE, EXT_CODE, CREATION_DATE)
      values (@HL7_EVENTS_ID, @PLANNING_ID, 'B', @ACTION_TYPE, @EXT_CODE, GetDate())
      fetch next from curPlanning into @PLANNING_ID, @ACTION_TYPE, @EXT_CODE
    end
    close curPlanning
    deallocate curPlanning
  end

  if update(HL7_ACCESSION_NUMBER)
    update DATA_HL7
       set HL7_ACCESSION_NUMBER = i.HL7_ACCESSION_NUMBER
    from inserted i
    inner loop join MOTCONSU mc on mc.PLANNING_ID = i.PLANNING_ID
    inner loop join DATA_HL7 on DATA_HL7.MOTCONSU_ID = mc.MOTCONSU_ID
    where i.HL7_ACCESSION_NUMBER is not null
END
