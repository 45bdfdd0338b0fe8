CREATE PROCEDURE [dbo].[pl_SearchVisitTime]
  @PlSubjID int,
  @PlExamID int,
  @D1 datetime,
  @D2 datetime,
  @DateVisit datetime OUTPUT
AS
BEGIN
  -- the first time from @D1 to @D2 at which the subject is free for the examination
  SET NOCOUNT ON
  DECLARE @Duration datetime, @Day datetime, @DayStart datetime, @DayEnd datetime, @Interval datetime,
          @Enabled int, @Found int, @Start datetime, @End datetime, @EventStart datetime, @EventEnd datetime
  SELECT @Duration = dbo.pl_fPlanTimeToTime(DUREE) FROM PL_EXAM WHERE PL_EXAM_ID = @PlExamID
  SET @Found = 0
  SET @Day = DATEADD(day, DATEDIFF(day, 0, @D1), 0)
  DECLARE curEvents CURSOR LOCAL FORWARD_ONLY FOR
    SELECT D1, D2 FROM dbo.pl_GetMedecinGridFunc(@PlSubjID, @Day) ORDER BY D2
  WHILE @Found = 0 AND @Day <= @D2
  BEGIN
    EXEC dbo.pl_GetSubjDayParam @PlSubjID, @Day, @DayStart OUTPUT, @DayEnd OUTPUT, @Interval OUTPUT, @Enabled OUTPUT
    IF @Enabled = 1
    BEGIN
      SET @Start = @Day + @DayStart
      SET @End = @Start + @Duration
      OPEN curEvents
      FETCH NEXT FROM curEvents INTO @EventStart, @EventEnd
      WHILE @@FETCH_STATUS = 0 AND @Found = 0
      BEGIN
        IF @Start >= @Day + @DayStart AND @End <= @Day + @DayEnd AND @Start >= @D1 AND @End <= @D2
           AND NOT EXISTS (SELECT * FROM dbo.pl_GetMedecinGridFunc(@PlSubjID, @Day)
                           WHERE (D1 < @Start AND D2 > @Start) OR (D1 < @End AND D2 > @End)
                              OR D1 = @Start OR D2 = @End OR (D1 > @Start AND D2 < @End))
          SET @Found = 1
        ELSE
        BEGIN
          SET @Start = @EventEnd
          SET @End = @Start + @Duration
        END
        FETCH NEXT FROM curEvents INTO @EventStart, @EventEnd
      END
      CLOSE curEvents
      IF @Found = 0
         AND @Start >= @Day + @DayStart AND @End <= @Day + @DayEnd AND @Start >= @D1 AND @End <= @D2
         AND NOT EXISTS (SELECT * FROM dbo.pl_GetMedecinGridFunc(@PlSubjID, @Day)
                         WHERE (D1 < @Start AND D2 > @Start) OR (D1 < @End AND D2 > @End)
                            OR D1 = @Start OR D2 = @End OR (D1 > @Start AND D2 < @End))
        SET @Found = 1
    END
    IF @Found = 0
      SET @Day = @Day + 1
  END
  DEALLOCATE curEvents
  SET @DateVisit = @Start
  SELECT @Found AS EventFound, @Start AS EventStart, @End AS EventEnd
END
