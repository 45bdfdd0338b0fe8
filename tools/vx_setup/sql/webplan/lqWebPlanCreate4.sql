CREATE FUNCTION [dbo].[pl_GetPlDay] (@AgendaID int, @DatePlan datetime, @PlanSubjID int)
RETURNS int
AS
BEGIN
  -- the first day rule of the agenda, in DAY_ORDER, that fits the date; 0 when none
  DECLARE @Result int, @PlDayID int, @DayOfWeek int, @DayOfMonth int, @DayMonth int, @DayWeek int,
          @DayEven int, @DayWeekMonth int, @PeriodFrom datetime, @PeriodTo datetime, @SubjID int, @DayYear int
  DECLARE @WeekDay int, @MonthDay int, @WeekInMonth int, @FirstWeekDay int, @FirstDay int
  SET @Result = 0
  SET @DatePlan = DATEADD(day, DATEDIFF(day, 0, @DatePlan), 0)
  SET @MonthDay = DAY(@DatePlan)
  SET @WeekDay = DATEPART(weekday, @DatePlan - 1)
  SET @WeekInMonth = dbo.pl_GetNumWeekInMonth(@DatePlan)
  SET @FirstWeekDay = DATEPART(weekday, @DatePlan - @MonthDay)

  DECLARE curDays CURSOR LOCAL SCROLL FOR
    SELECT PL_DAY_ID, DAY_OF_WEEK, DAY_OF_MONTH, DAY_MONTH, DAY_WEEK, DAY_EVEN, DAY_WEEK_MONTH, PERIOD_FROM, PERIOD_TO,
           PL_SUBJ_ID, DAY_YEAR
    FROM PL_DAY
    WHERE PL_AGEND_ID = @AgendaID
      AND (PERIOD_FROM IS NULL OR PERIOD_FROM <= @DatePlan)
      AND (PERIOD_TO IS NULL OR PERIOD_TO >= @DatePlan)
    ORDER BY DAY_ORDER
  OPEN curDays
  FETCH NEXT FROM curDays INTO @PlDayID, @DayOfWeek, @DayOfMonth, @DayMonth, @DayWeek, @DayEven, @DayWeekMonth,
                               @PeriodFrom, @PeriodTo, @SubjID, @DayYear
  WHILE @@FETCH_STATUS = 0 AND @Result = 0
  BEGIN
    SET @FirstDay = NULL
    IF ISNULL(@DayOfWeek, 0) <> 0 AND ISNULL(@DayWeekMonth, 0) <> 0
    BEGIN
      IF @FirstWeekDay <= @DayOfWeek
        SET @FirstDay = @DayOfWeek - @FirstWeekDay + 1
      ELSE
        SET @FirstDay = 8 + @DayOfWeek - @FirstWeekDay
    END
    IF (@SubjID IS NULL OR @SubjID = @PlanSubjID)
       AND (ISNULL(@DayYear, 0) = 0 OR @DayYear = YEAR(@DatePlan) - 1995)
       AND (ISNULL(@DayOfWeek, 0) = 0 OR @DayOfWeek = @WeekDay)
       AND (ISNULL(@DayOfMonth, 0) = 0 OR @DayOfMonth = @MonthDay)
       AND (ISNULL(@DayMonth, 0) = 0 OR @DayMonth = MONTH(@DatePlan))
       AND (ISNULL(@DayWeek, 0) = 0 OR @DayWeek = @WeekInMonth)
       AND (ISNULL(@DayEven, 0) NOT IN (1, 2) OR (@DayEven = 1 AND @MonthDay % 2 = 0) OR (@DayEven = 2 AND @MonthDay % 2 = 1))
       AND (@PeriodFrom IS NULL OR @PeriodFrom = 0 OR @DatePlan >= @PeriodFrom)
       AND (@PeriodTo IS NULL OR @PeriodTo = 0 OR @DatePlan <= @PeriodTo)
       AND (@FirstDay IS NULL OR @MonthDay = @FirstDay + 7 * (@DayWeekMonth - 1))
      SET @Result = @PlDayID
    FETCH NEXT FROM curDays INTO @PlDayID, @DayOfWeek, @DayOfMonth, @DayMonth, @DayWeek, @DayEven, @DayWeekMonth,
                                 @PeriodFrom, @PeriodTo, @SubjID, @DayYear
  END
  CLOSE curDays
  DEALLOCATE curDays
  RETURN @Result
END
