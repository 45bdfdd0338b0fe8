ALTER FUNCTION dbo.dmGetQuantityOnDate(@meds_id INT, @wh_id INT, @date DATETIME)
RETURNS FLOAT
AS
BEGIN
  DECLARE @Quantity FLOAT
  SET @Quantity = dbo.dmGetCurrentQuantity(@meds_id, @wh_id) - dbo.dmGetTransfers(@meds_id, @wh_id, @date)
  IF @Quantity < 0
    SET @Quantity = 0
  RETURN @Quantity
END
