ALTER FUNCTION dbo.dmGetLotQuantityOnDate(@lots_id INT, @wh_id INT, @date DATETIME)
RETURNS FLOAT
AS
BEGIN
  DECLARE @Quantity FLOAT
  SET @Quantity = dbo.dmGetCurrentLotQuantity(@lots_id, @wh_id) - dbo.dmGetLotTransfers(@lots_id, @wh_id, @date)
  IF @Quantity < 0
    SET @Quantity = 0
  RETURN @Quantity
END
