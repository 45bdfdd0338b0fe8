CREATE PROCEDURE [dbo].[pl_CancelVisit]
  @PatientID int,
  @PlanningID int,
  @CancelMotive varchar(2048),
  @Result varchar(2048) OUTPUT
AS
BEGIN
  -- cancels the appointment when it is the given patient's; the reason is
  -- cut to the length of a character column, a text column takes it whole
  -- (its COL_LENGTH is the 16 bytes of its pointer)
  SET NOCOUNT ON
  DECLARE @WebUserID int, @ReasonLength int
  SELECT @WebUserID = MEDECINS_ID FROM MEDECINS WHERE NOM = 'WEB'
  SELECT @ReasonLength = COL_LENGTH('PLANNING', 'REASON_CANCEL')
  FROM syscolumns WHERE id = object_id('PLANNING') AND name = 'REASON_CANCEL' AND xtype NOT IN (35, 99)
  UPDATE PLANNING
  SET CANCELLED = 1,
      REASON_CANCEL = CASE WHEN @ReasonLength IS NULL THEN @CancelMotive ELSE LEFT(@CancelMotive, @ReasonLength) END
  WHERE PLANNING_ID = @PlanningID AND PATIENTS_ID = @PatientID
  IF @@ROWCOUNT = 0
  BEGIN
    SET @Result = 'Запись на прием не найдена'
    RETURN
  END
  UPDATE PLANNING
  SET KRN_MODIFY_USER_ID = @WebUserID, MEDECINS_MODIFY_ID = @WebUserID, MODIFY_DATE_TIME = KRN_MODIFY_DATE,
      DATE_CANCEL = KRN_MODIFY_DATE
  WHERE PLANNING_ID = @PlanningID AND PATIENTS_ID = @PatientID
  SET @Result = ''
END
