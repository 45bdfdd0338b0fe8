CREATE FUNCTION dbo.dmGetCurrentLotQuantity(@lots_id INT, @wh_id INT)
RETURNS FLOAT
AS
BEGIN
  declare @Quantity float
  select @Quantity = Sum(IsNull(DM_WAREHOUSE.QUANTITY, 0))
    from DM_WAREHOUSE
   where DM_WAREHOUSE.DM_LOTS_ID = @lots_id
     and DM_WAREHOUSE.DM_WAREHOUSES_ID = @wh_id
  RETURN IsNull(@Quantity, 0)
END
