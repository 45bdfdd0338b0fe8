CREATE FUNCTION dbo.dmGetQuantityOnDate(@meds_id INT, @wh_id INT, @date DATETIME)
RETURNS FLOAT
AS
BEGIN
  RETURN dbo.dmGetCurrentQuantity(@meds_id, @wh_id) - dbo.dmGetTransfers(@meds_id, @wh_id, @date)
END
