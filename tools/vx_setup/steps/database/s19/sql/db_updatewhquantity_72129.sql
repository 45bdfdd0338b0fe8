CREATE PROCEDURE UpdateWhQuantity(@WH_ID int, @LOT_ID int, @QNT numeric(20, 6))
AS
BEGIN
  SET NOCOUNT ON
  declare @WAREHOUSE_ID int
  if exists (select * from DM_WAREHOUSE where DM_LOTS_ID = @LOT_ID and DM_WAREHOUSES_ID = @WH_ID)
    update DM_WAREHOUSE
       set QUANTITY = IsNull(QUANTITY, 0) + @QNT
     where DM_LOTS_ID = @LOT_ID
       and DM_WAREHOUSES_ID = @WH_ID
  else
  begin
    exec up_get_id 'DM_WAREHOUSE', 1, @WAREHOUSE_ID output
    insert into DM_WAREHOUSE (DM_WAREHOUSE_ID, DM_LOTS_ID, DM_WAREHOUSES_ID, QUANTITY)
    values (@WAREHOUSE_ID, @LOT_ID, @WH_ID, @QNT)
  end
END
