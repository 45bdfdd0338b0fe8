ALTER FUNCTION dbo.dmGetLotTransfers(@lots_id INT, @wh_id INT, @date DATETIME)
RETURNS FLOAT
AS
BEGIN
  -- The lot's movement at the warehouse by the documents accepted from
  -- @date on: the lines of the warehouse's documents by their role, then
  -- the moves into it.
  DECLARE @Own FLOAT, @MovedIn FLOAT
  SELECT @Own = SUM(case
                      when D.DM_DOC_TYPE_ID in (1, 12) then T.QUANTITY * T.MEASURE_FACTOR
                      when D.DM_DOC_TYPE_ID in (2, 4, 6, 7, 10, 11, 13) then -T.QUANTITY * T.MEASURE_FACTOR
                      when D.DM_DOC_TYPE_ID = 8 and T.IS_ACPT_RETAIL = 1 and IsNull(T.RETAIL_ITEM_ID, 0) = 0
                        then -T.QUANTITY * T.MEASURE_FACTOR
                      when D.DM_DOC_TYPE_ID = 8 and T.IS_ACPT_RETAIL = 1 and T.RETAIL_ITEM_ID > 0
                        then T.QUANTITY * T.MEASURE_FACTOR
                      when D.DM_DOC_TYPE_ID = 3 and ABS(T.LACK) > 0.0001 then T.LACK * T.MEASURE_FACTOR
                      else 0 end)
    FROM DM_TRANSFERS T
   INNER JOIN DM_DOC D ON D.DM_DOC_ID = T.DM_DOC_ID
   WHERE T.DM_LOTS_ID = @lots_id AND D.DM_WAREHOUSES_ID = @wh_id
     AND D.ACCEPTED = 1 AND D.ACCEPT_DATE >= @date
  SELECT @MovedIn = SUM(T.QUANTITY * T.MEASURE_FACTOR)
    FROM DM_TRANSFERS T
   INNER JOIN DM_DOC D ON D.DM_DOC_ID = T.DM_DOC_ID
   WHERE T.DM_LOTS_ID = @lots_id AND D.DM_DOC_TYPE_ID = 4 AND D.DM_SOURCE_WH_ID = @wh_id
     AND D.ACCEPTED = 1 AND D.ACCEPT_DATE >= @date
  RETURN IsNull(@Own, 0) + IsNull(@MovedIn, 0)
END
