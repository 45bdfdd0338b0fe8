ALTER FUNCTION dbo.dmGetTransfers(@meds_id INT, @wh_id INT, @date DATETIME)
RETURNS FLOAT
AS
BEGIN
  DECLARE @Result FLOAT
  SET @Result = 0
  -- receipts into the warehouse
  SET @Result = @Result + IsNull((SELECT SUM(T.QUANTITY * T.MEASURE_FACTOR)
      FROM DM_TRANSFERS T, DM_DOC D, DM_LOTS L
     WHERE D.DM_DOC_ID = T.DM_DOC_ID AND L.DM_LOTS_ID = T.DM_LOTS_ID AND L.DM_MEDS_ID = @meds_id
       AND D.ACCEPT_DATE >= @date
       AND D.DM_DOC_TYPE_ID IN (1, 12) AND D.DM_WAREHOUSES_ID = @wh_id
       AND IsNull(D.ACCEPTED, 0) = 1), 0)
  -- expenses and moves out of the warehouse
  SET @Result = @Result - IsNull((SELECT SUM(T.QUANTITY * T.MEASURE_FACTOR)
      FROM DM_TRANSFERS T, DM_DOC D, DM_LOTS L
     WHERE D.DM_DOC_ID = T.DM_DOC_ID AND L.DM_LOTS_ID = T.DM_LOTS_ID AND L.DM_MEDS_ID = @meds_id
       AND D.ACCEPT_DATE >= @date
       AND D.DM_DOC_TYPE_ID IN (2, 4, 6, 7, 10, 11, 13) AND D.DM_WAREHOUSES_ID = @wh_id
       AND IsNull(D.ACCEPTED, 0) = 1), 0)
  -- moves into the warehouse
  SET @Result = @Result + IsNull((SELECT SUM(T.QUANTITY * T.MEASURE_FACTOR)
      FROM DM_TRANSFERS T, DM_DOC D, DM_LOTS L
     WHERE D.DM_DOC_ID = T.DM_DOC_ID AND L.DM_LOTS_ID = T.DM_LOTS_ID AND L.DM_MEDS_ID = @meds_id
       AND D.ACCEPT_DATE >= @date
       AND D.DM_DOC_TYPE_ID = 4 AND D.DM_SOURCE_WH_ID = @wh_id
       AND IsNull(D.ACCEPTED, 0) = 1), 0)
  -- retail sales accepted at the desk, whatever the document's acceptance
  SET @Result = @Result - IsNull((SELECT SUM(T.QUANTITY * T.MEASURE_FACTOR)
      FROM DM_TRANSFERS T, DM_DOC D, DM_LOTS L
     WHERE D.DM_DOC_ID = T.DM_DOC_ID AND L.DM_LOTS_ID = T.DM_LOTS_ID AND L.DM_MEDS_ID = @meds_id
       AND D.ACCEPT_DATE >= @date
       AND D.DM_DOC_TYPE_ID = 8 AND D.DM_WAREHOUSES_ID = @wh_id
       AND IsNull(T.IS_ACPT_RETAIL, 0) = 1 AND IsNull(T.RETAIL_ITEM_ID, 0) = 0), 0)
  -- retail returns
  SET @Result = @Result + IsNull((SELECT SUM(T.QUANTITY * T.MEASURE_FACTOR)
      FROM DM_TRANSFERS T, DM_DOC D, DM_LOTS L
     WHERE D.DM_DOC_ID = T.DM_DOC_ID AND L.DM_LOTS_ID = T.DM_LOTS_ID AND L.DM_MEDS_ID = @meds_id
       AND D.ACCEPT_DATE >= @date
       AND D.DM_DOC_TYPE_ID = 8 AND D.DM_WAREHOUSES_ID = @wh_id
       AND IsNull(T.IS_ACPT_RETAIL, 0) = 1 AND IsNull(T.RETAIL_ITEM_ID, 0) > 0), 0)
  -- inventory shortages
  SET @Result = @Result - IsNull((SELECT SUM(T.LACK * T.MEASURE_FACTOR)
      FROM DM_TRANSFERS T, DM_DOC D, DM_LOTS L
     WHERE D.DM_DOC_ID = T.DM_DOC_ID AND L.DM_LOTS_ID = T.DM_LOTS_ID AND L.DM_MEDS_ID = @meds_id
       AND D.ACCEPT_DATE >= @date
       AND D.DM_DOC_TYPE_ID = 3 AND D.DM_WAREHOUSES_ID = @wh_id
       AND IsNull(D.ACCEPTED, 0) = 1 AND ABS(T.LACK) > 0.0001), 0)
  RETURN @Result
END
