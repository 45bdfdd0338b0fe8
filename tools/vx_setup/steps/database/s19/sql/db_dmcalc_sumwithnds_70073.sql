CREATE FUNCTION dmCalc_SumWithNDS(@dm_transfers_id INT, @prec_type TINYINT = 0, @devise_type TINYINT = 0)
RETURNS NUMERIC(24, 10)
AS
BEGIN
  DECLARE @res NUMERIC(24, 10), @def_devise INT, @doc_devise INT, @doc_course NUMERIC(20, 6),
          @lot_course NUMERIC(20, 6)
  SELECT @def_devise = CAST(PRM_VALUE AS INT) FROM FM_PARAMS WHERE PRM_NAME = 'DEF_DEVISE'
  SELECT @res = T.SUM_NDS, @doc_devise = D.FM_DEVISE_ID, @doc_course = D.COURSE, @lot_course = L.DOC_COURSE
    FROM DM_TRANSFERS T
    JOIN DM_DOC D ON D.DM_DOC_ID = T.DM_DOC_ID
    JOIN DM_LOTS L ON L.DM_LOTS_ID = T.DM_LOTS_ID
   WHERE T.DM_TRANSFERS_ID = @dm_transfers_id
  IF ABS(ISNULL(@doc_course, 0)) < 0.00001
    SET @doc_course = 1
  IF @devise_type = 1 AND @doc_devise <> @def_devise
    SET @res = @res * @lot_course / @doc_course
  RETURN ROUND(@res, dbo.dmCalc_GetPrecision(@prec_type))
END
