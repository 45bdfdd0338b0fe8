ALTER  FUNCTION [dbo].[pl_GetMedecinGridFunc2](@SubjID int, @DateFrom datetime, @DateTo datetime, @ShowCancelled bit)
RETURNS @Grid TABLE (D1 datetime, D2 datetime, EType int, RecID int)
AS
BEGIN
  -- the entries and free slots of every day from @DateFrom to @DateTo
  DECLARE @SubjAgenda int, @PlDay int, @DayStart datetime, @DayEnd datetime, @DayInterval datetime,
          @ActiveDay int, @Slot datetime
  DECLARE @Work TABLE (D1 datetime, D2 datetime, EType int, RecID int)
  WHILE @DateFrom <= @DateTo
  BEGIN
    SET @SubjAgenda = dbo.pl_GetSubjAgenda( @SubjID, @DateFrom )
    SET @PlDay = dbo.pl_GetPlDay( @SubjAgenda, @DateFrom, @SubjID )
    SET @ActiveDay = 0
    SELECT @DayStart = DayStart, @DayEnd = DayEnd, @DayInterval = DayInterval, @ActiveDay = ActiveDay
    FROM dbo.pl_GetSubjDayParamFunc(@SubjID, @DateFrom, @SubjAgenda, @PlDay)
    IF @ActiveDay = 1
    BEGIN
      INSERT @Work (D1, D2, EType, RecID)
      SELECT D1, D2, EType, RecID FROM dbo.pl_GetMedecinGridFunc(@SubjID, @DateFrom, @ShowCancelled, @SubjAgenda, @PlDay)
      -- a slot length of 0 gives no free slots
      IF @DayInterval > CONVERT(datetime, 0)
      BEGIN
        SET @Slot = @DateFrom + @DayStart
        WHILE @Slot < @DateFrom + @DayEnd
        BEGIN
          IF NOT EXISTS (SELECT * FROM @Work WHERE D1 <= @Slot AND D2 > @Slot)
            INSERT @Work (D1, D2, EType, RecID) VALUES (@Slot, @Slot + @DayInterval, 0, NULL)
          SET @Slot = @Slot + @DayInterval
        END
      END
      INSERT @Grid (D1, D2, EType, RecID) SELECT D1, D2, EType, RecID FROM @Work
      DELETE FROM @Work
    END
    SET @DateFrom = @DateFrom + 1
  END
  RETURN
END
