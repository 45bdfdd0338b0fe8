CREATE FUNCTION dbo.dmGetLotQuantityOnDate(@lots_id INT, @wh_id INT, @date DATETIME)
RETURNS FLOAT
AS
BEGIN
  RETURN dbo.dmGetCurrentLotQuantity(@lots_id, @wh_id) - dbo.dmGetLotTransfers(@lots_id, @wh_id, @date)
END
