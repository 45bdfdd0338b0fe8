CREATE PROCEDURE [dbo].[CopyPatdirecDirAnsws]
  @SourcePatdirId INT,
  @TargetPatdirId INT,
  @ShiftInMinutes INT
AS
BEGIN
  IF NOT EXISTS (SELECT * FROM DIR_ANSW WHERE PATDIREC_ID = @SourcePatdirId)
    RETURN
  DECLARE @ID INT, @PlaneDate DATETIME, @Note VARCHAR(MAX), @DrugDose NUMERIC(10, 6)
  DECLARE cDirAnsw CURSOR LOCAL SCROLL FOR
    SELECT PLANE_DATE, NOTE, DRUG_DOSE
    FROM DIR_ANSW
    WHERE PATDIREC_ID = @SourcePatdirId
    ORDER BY DIR_ANSW_ID
  OPEN cDirAnsw
  FETCH NEXT FROM cDirAnsw INTO @PlaneDate, @Note, @DrugDose
  WHILE @@FETCH_STATUS = 0
  BEGIN
    EXEC up_get_id 'DIR_ANSW', 1, @ID OUTPUT
    INSERT INTO DIR_ANSW (DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANE_DATE, NOTE, DRUG_DOSE)
    VALUES (@ID, @TargetPatdirId, 0, DATEADD(minute, @ShiftInMinutes, @PlaneDate), @Note, @DrugDose)
    FETCH NEXT FROM cDirAnsw INTO @PlaneDate, @Note, @DrugDose
  END
  CLOSE cDirAnsw
  DEALLOCATE cDirAnsw
END
