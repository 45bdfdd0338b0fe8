CREATE FUNCTION dmCalc_ConvertByDates(@sum NUMERIC(24, 10), @fm_devise_id_old INT, @fm_devise_id_new INT,
                                      @date DATETIME, @prec_type TINYINT = 0)
RETURNS NUMERIC(24, 10)
AS
BEGIN
  DECLARE @def_devise INT, @cours_old NUMERIC(20, 6), @cours_new NUMERIC(20, 6)
  SELECT @def_devise = CAST(PRM_VALUE AS INT) FROM FM_PARAMS WHERE PRM_NAME = 'DEF_DEVISE'
  IF @fm_devise_id_old = @def_devise
    SET @cours_old = 1
  ELSE
    SET @cours_old = dbo.dmCalc_GetCourse(@fm_devise_id_old, @date, @prec_type)
  IF @fm_devise_id_new = @def_devise
    SET @cours_new = 1
  ELSE
    SET @cours_new = dbo.dmCalc_GetCourse(@fm_devise_id_new, @date, @prec_type)
  IF ABS(ISNULL(@cours_new, 0)) < 0.00001
    SET @cours_new = 1
  RETURN ROUND(@sum * @cours_old / @cours_new, dbo.dmCalc_GetPrecision(@prec_type))
END
