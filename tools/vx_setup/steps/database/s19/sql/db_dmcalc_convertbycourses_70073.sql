CREATE FUNCTION dmCalc_ConvertByCourses(@sum NUMERIC(24, 10), @fm_devise_id_old INT = 2, @fm_devise_id_new INT = 2,
                                        @cours_old NUMERIC(20, 6) = 1, @cours_new NUMERIC(20, 6) = 1,
                                        @prec_type TINYINT = 0)
RETURNS NUMERIC(24, 10)
AS
BEGIN
  IF ABS(ISNULL(@cours_new, 0)) < 0.00001
    SET @cours_new = 1
  RETURN ROUND(@sum * @cours_old / @cours_new, dbo.dmCalc_GetPrecision(@prec_type))
END
