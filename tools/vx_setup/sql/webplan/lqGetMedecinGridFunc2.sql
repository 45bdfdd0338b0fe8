CREATE FUNCTION [dbo].[pl_GetMedecinGridFunc2] (@SubjID int, @DateFrom datetime, @DateTo datetime, @ShowCancelled bit)
RETURNS @Grid TABLE (D1 datetime, D2 datetime, EType int, RecID int)
AS
BEGIN
  -- the events and free slots (0) of every day from @DateFrom to @DateTo
  DECLARE @Day datetime, @LastDay datetime, @DayStart datetime, @DayEnd datetime,
          @Interval datetime, @Active int, @Slot datetime
  DECLARE @Events TABLE (D1 datetime, D2 datetime, EType int, RecID int)
  DECLARE @Free TABLE (D1 datetime, D2 datetime, EType int, RecID int)
  SET @Day = DATEADD(day, DATEDIFF(day, 0, @DateFrom), 0)
  SET @LastDay = DATEADD(day, DATEDIFF(day, 0, @DateTo), 0)
  WHILE @Day <= @LastDay
  BEGIN
    SET @Active = 0
    SELECT @DayStart = DayStart, @DayEnd = DayEnd, @Interval = DayInterval, @Active = ActiveDay
    FROM dbo.pl_GetSubjDayParamFunc(@SubjID, @Day)
    IF @Active = 1
    BEGIN
      DELETE FROM @Events
      DELETE FROM @Free
      INSERT @Events (D1, D2, EType, RecID)
      SELECT D1, D2, EType, RecID FROM dbo.pl_GetMedecinGridFunc(@SubjID, @Day, @ShowCancelled)
      -- without a positive slot length the day has no free slots
      IF @Interval > CONVERT(datetime, 0)
      BEGIN
        SET @Slot = @Day + @DayStart
        WHILE @Slot < @Day + @DayEnd
        BEGIN
          IF NOT EXISTS (SELECT * FROM @Events WHERE D1 <= @Slot AND D2 > @Slot)
            INSERT @Free (D1, D2, EType, RecID) VALUES (@Slot, @Slot + @Interval, 0, NULL)
          SET @Slot = @Slot + @Interval
        END
      END
      INSERT @Grid (D1, D2, EType, RecID) SELECT D1, D2, EType, RecID FROM @Events
      INSERT @Grid (D1, D2, EType, RecID) SELECT D1, D2, EType, RecID FROM @Free
    END
    SET @Day = @Day + 1
  END
  RETURN
END
