CREATE PROCEDURE [dbo].[CopyPatdirecDirAnsws]
  @SourcePatdirId INT,
  @TargetPatdirId INT
AS
BEGIN
  IF NOT EXISTS (SELECT * FROM DIR_ANSW WHERE PATDIREC_ID = @SourcePatdirId)
    RETURN
  DECLARE @DirAnswId INT, @PlaneDate DATETIME, @Note VARCHAR(MAX), @DrugDose NUMERIC(10, 6),
          @Duration INT, @SourceStart DATETIME, @TargetStart DATETIME, @Shift INT, @ShiftMinutes INT,
          @KeepIntakeTime INT
  SELECT @SourceStart = BEGIN_DATE_TIME, @Duration = DATEDIFF(day, BEGIN_DATE_TIME, END_DATE_TIME),
         @KeepIntakeTime = ISNULL(KEEP_INTAKE_TIME, 0)
    FROM PATDIREC
   WHERE PATDIREC_ID = @SourcePatdirId
  SELECT @TargetStart = BEGIN_DATE_TIME
    FROM PATDIREC
   WHERE PATDIREC_ID = @TargetPatdirId
  SET @Shift = DATEDIFF(day, @SourceStart, @TargetStart)
  SET @ShiftMinutes = DATEDIFF(minute, @SourceStart, @TargetStart)
  DECLARE cDirAnsw CURSOR LOCAL SCROLL FOR
    SELECT PLANE_DATE, NOTE, DRUG_DOSE
    FROM DIR_ANSW
    WHERE PATDIREC_ID = @SourcePatdirId
    ORDER BY DIR_ANSW_ID
  OPEN cDirAnsw
  FETCH FIRST FROM cDirAnsw INTO @PlaneDate, @Note, @DrugDose
  WHILE @@FETCH_STATUS = 0
  BEGIN
    IF @KeepIntakeTime = 0
      SET @PlaneDate = DATEADD(minute, @ShiftMinutes, @PlaneDate)
    ELSE
    BEGIN
      SET @PlaneDate = DATEADD(day, @Shift, @PlaneDate)
      IF @PlaneDate < @TargetStart
        SET @PlaneDate = DATEADD(day, @Duration + 1, @PlaneDate)
    END
    EXEC up_get_id 'DIR_ANSW', 1, @DirAnswId OUTPUT
    INSERT INTO DIR_ANSW (DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANE_DATE, NOTE, DRUG_DOSE)
    VALUES (@DirAnswId, @TargetPatdirId, 0, @PlaneDate, @Note, @DrugDose)
    FETCH NEXT FROM cDirAnsw INTO @PlaneDate, @Note, @DrugDose
  END
  CLOSE cDirAnsw
  DEALLOCATE cDirAnsw
END
