CREATE PROCEDURE [dbo].[RebuildPatdirecDirAnsws](@APatdirId INT, @AMsgKind Int, @APlaneDate DateTime)
AS
BEGIN
  -- Makes the appointment rows of the direction as many as its quantity.
  -- Too many rows: the deletable ones go, latest plan date first; when too
  -- few are deletable, @AMsgKind 0 refuses before deleting anything, 1
  -- leaves the rest and 2 raises the quantity by it.  Too few rows: the
  -- missing ones are added with consecutive keys; the one row of a direction
  -- of quantity 1 that had none takes the plan date.
  SET NOCOUNT ON
  DECLARE @ERRNO INT, @ERRMSG VARCHAR(255), @Quantity INT, @DirAnswCount INT, @DirAnswDiff INT,
          @DirAnswId INT, @Deletable INT, @PlaneDate DATETIME

  SELECT @Quantity = ISNULL(QUANTITY, 0) FROM PATDIREC WHERE PATDIREC_ID = @APatdirId
  SET @Quantity = ISNULL(@Quantity, 0)
  SELECT @DirAnswCount = COUNT(*) FROM DIR_ANSW WHERE PATDIREC_ID = @APatdirId
  IF @Quantity = @DirAnswCount
    RETURN

  IF @DirAnswCount > @Quantity
  BEGIN
    SET @DirAnswDiff = @DirAnswCount - @Quantity
    SELECT @Deletable = COUNT(*) FROM DIR_ANSW
    WHERE PATDIREC_ID = @APatdirId AND ISNULL(ANSW_STATE, 0) <> 1 AND PLANNING_ID IS NULL
      AND FM_BILL_ID IS NULL AND MOTCONSU_RESP_ID IS NULL
    IF @Deletable < @DirAnswDiff AND @AMsgKind = 0
    BEGIN
      SELECT @ERRNO = 50002,
             @ERRMSG = 'RebuildPatdirecDirAnsws: There are not enough DIR_ANSW available for deletion.'
      GOTO ERROR
    END
    DECLARE DeletableAnsws CURSOR LOCAL FAST_FORWARD FOR
      SELECT DIR_ANSW_ID FROM DIR_ANSW
      WHERE PATDIREC_ID = @APatdirId AND ISNULL(ANSW_STATE, 0) <> 1 AND PLANNING_ID IS NULL
        AND FM_BILL_ID IS NULL AND MOTCONSU_RESP_ID IS NULL
      ORDER BY PLANE_DATE DESC
    OPEN DeletableAnsws
    FETCH NEXT FROM DeletableAnsws INTO @DirAnswId
    WHILE @@FETCH_STATUS = 0 AND @DirAnswDiff > 0
    BEGIN
      DELETE FROM DIR_ANSW WHERE DIR_ANSW_ID = @DirAnswId
      SET @DirAnswDiff = @DirAnswDiff - 1
      FETCH NEXT FROM DeletableAnsws INTO @DirAnswId
    END
    CLOSE DeletableAnsws
    DEALLOCATE DeletableAnsws
    IF @DirAnswDiff > 0 AND @AMsgKind = 2
      UPDATE PATDIREC SET QUANTITY = ISNULL(QUANTITY, 0) + @DirAnswDiff WHERE PATDIREC_ID = @APatdirId
    RETURN
  END

  SET @DirAnswDiff = @Quantity - @DirAnswCount
  EXEC up_get_id 'DIR_ANSW', @DirAnswDiff, @DirAnswId OUTPUT
  IF @DirAnswCount = 0 AND @Quantity = 1 AND @APlaneDate <> 0
    SET @PlaneDate = @APlaneDate
  WHILE @DirAnswDiff > 0
  BEGIN
    INSERT INTO DIR_ANSW (DIR_ANSW_ID, PATDIREC_ID, ANSW_STATE, PLANE_DATE)
    VALUES (@DirAnswId, @APatdirId, 0, @PlaneDate)
    SET @DirAnswId = @DirAnswId + 1
    SET @DirAnswDiff = @DirAnswDiff - 1
  END
  RETURN

ERROR:
  RAISERROR @ERRNO @ERRMSG
END
