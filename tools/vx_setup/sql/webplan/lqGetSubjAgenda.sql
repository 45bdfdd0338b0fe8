CREATE FUNCTION [dbo].[pl_GetSubjAgenda] (@SubjID int, @CurDate datetime)
RETURNS int
AS
BEGIN
  -- the agenda of the rotation week that holds the date
  DECLARE @Weeks int, @Agenda1 int, @Agenda2 int, @Agenda3 int, @Agenda4 int, @StartFrom datetime
  DECLARE @Index int, @Result int
  SELECT @Weeks = semaines, @Agenda1 = PL_AGEND_ID1, @Agenda2 = PL_AGEND_ID2, @Agenda3 = PL_AGEND_ID3,
         @Agenda4 = PL_AGEND_ID4, @StartFrom = start_from
  FROM PL_SUBJ
  WHERE PL_SUBJ_ID = @SubjID
  IF @Weeks = 0
    RETURN @Agenda1
  SET @StartFrom = @StartFrom - dbo.pl_WeekDay(@StartFrom - 1) + 1
  SET @CurDate = @CurDate - dbo.pl_WeekDay(@CurDate - 1) + 1
  SET @Index = (DATEDIFF(day, @CurDate, @StartFrom) / 7) % (@Weeks + 1)
  IF @Index < 0
    SET @Index = @Index + @Weeks + 1
  IF @Index = 0
    SET @Result = @Agenda1
  ELSE IF @Index = 1
    SET @Result = @Agenda2
  ELSE IF @Index = 2
    SET @Result = @Agenda3
  ELSE IF @Index = 3
    SET @Result = @Agenda4
  RETURN @Result
END
