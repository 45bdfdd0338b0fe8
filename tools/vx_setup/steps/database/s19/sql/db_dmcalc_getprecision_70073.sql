CREATE FUNCTION dmCalc_GetPrecision(@prec_type TINYINT = 0)
RETURNS INT
AS
BEGIN
  DECLARE @res INT
  SELECT @res = CAST(PRM_VALUE AS INT)
    FROM FM_PARAMS
   WHERE PRM_NAME = CASE @prec_type WHEN 0 THEN 'PRINT_PRICE_PREC'
                                    WHEN 1 THEN 'DB_PRICE_PREC'
                                    WHEN 2 THEN 'DM_PRICE_PREC' END
  RETURN ISNULL(@res, 0)
END
