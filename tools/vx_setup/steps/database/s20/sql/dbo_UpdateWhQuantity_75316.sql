ALTER PROCEDURE UpdateWhQuantity @WH_ID int, @LOT_ID int, @QNT numeric(20, 10), @TR_SUM numeric(20, 10),
  @TR_NDS numeric(20, 10)
AS
BEGIN
  SET NOCOUNT ON
  declare @WAREHOUSE_ID int

  select @WAREHOUSE_ID = DM_WAREHOUSE_ID
    from DM_WAREHOUSE
   where DM_LOTS_ID = @LOT_ID
     and DM_WAREHOUSES_ID = @WH_ID

  if @WAREHOUSE_ID is null
  begin
    -- a new stock row starts its receipt totals with this receipt
    exec up_get_id 'DM_WAREHOUSE', 1, @WAREHOUSE_ID output
    insert into DM_WAREHOUSE (DM_WAREHOUSE_ID, QUANTITY, DM_LOTS_ID, DM_WAREHOUSES_ID, INCOME_CNT, INCOME_SUM,
                              INCOME_NDS)
    values (@WAREHOUSE_ID, @QNT, @LOT_ID, @WH_ID, @QNT, @TR_SUM, @TR_NDS)
  end
  else
    -- a stock row without a quantity holds nothing yet
    update DM_WAREHOUSE
       set QUANTITY = IsNull(QUANTITY, 0) + @QNT
     where DM_WAREHOUSE_ID = @WAREHOUSE_ID
END
