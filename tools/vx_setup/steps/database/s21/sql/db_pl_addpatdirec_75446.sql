create procedure [dbo].[pl_AddPatdirec](@PatientID int,
  @PlExamID int,
  @MedecinsID int,
  @PlanningID int,
  @Quantity int,
  @Description varchar(2048),
  @Commentaire varchar(2048),
  @StartDate datetime,
  @PatdirecId int output)
as
begin
  -- A confirmed direction of the patient to the exam, opened by the
  -- appointment, with its appointment rows; described by the exam's name
  -- when no description is given.
  set nocount on
  declare @Descr varchar(2048)
  if isnull(@Description, '') <> ''
    set @Descr = @Description
  else
    select @Descr = NAME from PL_EXAM where PL_EXAM_ID = @PlExamID

  exec up_get_id 'PATDIREC', 1, @PatdirecId output

  insert into PATDIREC (PATDIREC_ID, DIR_STATE, PATIENTS_ID, MEDECINS_CREATOR_ID, MOTCONSU_ID, PL_EXAM_ID,
                        PLANNING_CR_ID, QUANTITY, DESCRIPTION, COMMENTAIRE, BIO_TYPE, CITO, STANDARTED,
                        CREATE_DATE_TIME, CANCELLED, BEGIN_DATE_TIME, MANIPULATIVE, KEEP_INTAKE_TIME, PATDIREC_KIND)
  values (@PatdirecId, 1, @PatientID, @MedecinsID, NULL, @PlExamID,
          @PlanningID, @Quantity, @Descr, @Commentaire, '', 0, 0,
          getdate(), 0, @StartDate, 0, 0, 0)

  exec RebuildPatdirecDirAnsws @PatdirecId, 0, @StartDate, @PlanningID
end
