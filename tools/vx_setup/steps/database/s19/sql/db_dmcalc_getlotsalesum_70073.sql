CREATE FUNCTION dmCalc_GetLotSaleSum(@dm_lots_id INT, @prec_type TINYINT = 0, @devise_type TINYINT = 0)
RETURNS NUMERIC(20, 6)
AS
BEGIN
  DECLARE @res NUMERIC(24, 10), @course NUMERIC(20, 6)
  SELECT @res = DEV_PRICE * (1 + ISNULL(MARKUP, 0) / 100), @course = COURSE
    FROM DM_LOTS
   WHERE DM_LOTS_ID = @dm_lots_id
  IF @devise_type = 0
  BEGIN
    IF ABS(ISNULL(@course, 0)) < 0.00001
      SET @course = 1
    SET @res = @res / @course
  END
  RETURN ROUND(@res, dbo.dmCalc_GetPrecision(@prec_type))
END
