CREATE FUNCTION [dbo].[pl_GetSubjDayParamText] (@SubjID int, @DayDate datetime)
RETURNS varchar(500)
AS
BEGIN
  -- the open days of the date's week (Monday to Sunday): day, start, breaks and end
  DECLARE @Text varchar(500), @Monday datetime, @Day datetime, @Number int, @WeekDay int,
          @Start datetime, @End datetime, @Active int, @BreakFrom datetime, @BreakTo datetime
  SET @Text = ''
  SET @DayDate = DATEADD(day, DATEDIFF(day, 0, @DayDate), 0)
  SET @WeekDay = DATEPART(weekday, @DayDate) + @@DATEFIRST - 1
  IF @WeekDay > 7
    SET @WeekDay = @WeekDay - 7
  SET @Monday = @DayDate - @WeekDay + 1
  DECLARE curBreaks CURSOR LOCAL FORWARD_ONLY FOR
    SELECT D1, D2 FROM dbo.pl_GetMedecinGridFunc(@SubjID, @Day, 0) WHERE EType = 2 ORDER BY D1
  SET @Number = 1
  WHILE @Number <= 7
  BEGIN
    SET @Day = @Monday + @Number - 1
    SET @Active = 0
    SELECT @Start = DayStart, @End = DayEnd, @Active = ActiveDay
    FROM dbo.pl_GetSubjDayParamFunc(@SubjID, @Day)
    IF @Active = 1
    BEGIN
      SET @Text = @Text + CASE @Number WHEN 1 THEN 'Ïí' WHEN 2 THEN 'Âò' WHEN 3 THEN 'Ñð' WHEN 4 THEN '×ò'
                                       WHEN 5 THEN 'Ïò' WHEN 6 THEN 'Ñá' ELSE 'Âñ' END
                  + ' ' + CONVERT(varchar(5), @Start, 108) + ' - '
      OPEN curBreaks
      FETCH NEXT FROM curBreaks INTO @BreakFrom, @BreakTo
      WHILE @@FETCH_STATUS = 0
      BEGIN
        SET @Text = @Text + CONVERT(varchar(5), @BreakFrom, 108) + '; '
                    + CONVERT(varchar(5), @BreakTo, 108) + ' - '
        FETCH NEXT FROM curBreaks INTO @BreakFrom, @BreakTo
      END
      CLOSE curBreaks
      SET @Text = @Text + CONVERT(varchar(5), @End, 108) + CHAR(13) + CHAR(10)
    END
    SET @Number = @Number + 1
  END
  DEALLOCATE curBreaks
  RETURN @Text
END
