CREATE FUNCTION dbo.dmGetCurrentQuantity(@meds_id INT, @wh_id INT)
RETURNS FLOAT
AS
BEGIN
  DECLARE @Result FLOAT
  SELECT @Result = SUM(IsNull(W.QUANTITY, 0))
    FROM DM_WAREHOUSE W, DM_LOTS L
   WHERE W.DM_WAREHOUSES_ID = @wh_id
     AND L.DM_LOTS_ID = W.DM_LOTS_ID
     AND L.DM_MEDS_ID = @meds_id
  RETURN IsNull(@Result, 0)
END
