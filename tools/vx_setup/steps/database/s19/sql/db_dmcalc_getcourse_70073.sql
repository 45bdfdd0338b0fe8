CREATE FUNCTION dmCalc_GetCourse(@fm_devise_id INT, @date DATETIME, @prec_type TINYINT = 0)
RETURNS NUMERIC(20, 6)
AS
BEGIN
  DECLARE @cours_type INT, @res NUMERIC(20, 6)
  SELECT @cours_type = CAST(PRM_VALUE AS INT) FROM FM_PARAMS WHERE PRM_NAME = 'CASH_COURS_TYPE'
  SELECT TOP 1 @res = COURS
    FROM FM_DEVISE_COURS
   WHERE FM_DEVISE_ID = @fm_devise_id AND FM_COURS_TYPE_ID = @cours_type AND COURS_DATE <= @date
   ORDER BY COURS_DATE DESC
  RETURN ROUND(@res, dbo.dmCalc_GetPrecision(@prec_type))
END
