CREATE FUNCTION dbo.dmGetSeriesClean(@series varchar(50))
RETURNS varchar(50)
AS
BEGIN
  -- The letters and digits of a series alone, upper-cased, in their order.
  DECLARE @Result varchar(50), @i int, @c char(1)
  SELECT @Result = '', @i = 1
  WHILE @i <= LEN(IsNull(@series, ''))
  BEGIN
    SET @c = SUBSTRING(@series, @i, 1)
    IF @c LIKE '[0-9A-Za-zР-пр-џ]'
      SET @Result = @Result + UPPER(@c)
    SET @i = @i + 1
  END
  RETURN @Result
END
