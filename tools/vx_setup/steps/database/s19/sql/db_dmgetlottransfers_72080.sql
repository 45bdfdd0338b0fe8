ALTER FUNCTION dbo.dmGetLotTransfers(@lots_id INT, @wh_id INT, @date DATETIME)
RETURNS FLOAT
AS
BEGIN
  declare @Income float, @Outgo float, @MovedIn float, @Retail float, @RetailItems float, @Lack float
  select @Income = Sum(DM_TRANSFERS.QUANTITY)
    from DM_TRANSFERS
    inner join DM_DOC on DM_DOC.DM_DOC_ID = DM_TRANSFERS.DM_DOC_ID
   where DM_TRANSFERS.DM_LOTS_ID = @lots_id
     and DM_DOC.ACCEPT_DATE >= @date
     and IsNull(DM_DOC.ACCEPTED, 0) = 1
     and DM_DOC.DM_DOC_TYPE_ID = 1
     and DM_DOC.DM_WAREHOUSES_ID = @wh_id
  select @Outgo = Sum(DM_TRANSFERS.QUANTITY)
    from DM_TRANSFERS
    inner join DM_DOC on DM_DOC.DM_DOC_ID = DM_TRANSFERS.DM_DOC_ID
   where DM_TRANSFERS.DM_LOTS_ID = @lots_id
     and DM_DOC.ACCEPT_DATE >= @date
     and IsNull(DM_DOC.ACCEPTED, 0) = 1
     and DM_DOC.DM_DOC_TYPE_ID in (2, 4, 6, 7, 10, 11)
     and DM_DOC.DM_WAREHOUSES_ID = @wh_id
  select @MovedIn = Sum(DM_TRANSFERS.QUANTITY)
    from DM_TRANSFERS
    inner join DM_DOC on DM_DOC.DM_DOC_ID = DM_TRANSFERS.DM_DOC_ID
   where DM_TRANSFERS.DM_LOTS_ID = @lots_id
     and DM_DOC.ACCEPT_DATE >= @date
     and IsNull(DM_DOC.ACCEPTED, 0) = 1
     and DM_DOC.DM_DOC_TYPE_ID = 4
     and DM_DOC.DM_SOURCE_WH_ID = @wh_id
  select @Retail = Sum(DM_TRANSFERS.QUANTITY)
    from DM_TRANSFERS
    inner join DM_DOC on DM_DOC.DM_DOC_ID = DM_TRANSFERS.DM_DOC_ID
   where DM_TRANSFERS.DM_LOTS_ID = @lots_id
     and DM_DOC.ACCEPT_DATE >= @date
     and DM_DOC.DM_DOC_TYPE_ID = 8
     and DM_DOC.DM_WAREHOUSES_ID = @wh_id
     and DM_TRANSFERS.IS_ACPT_RETAIL = 1
     and IsNull(DM_TRANSFERS.RETAIL_ITEM_ID, 0) = 0
  select @RetailItems = Sum(DM_TRANSFERS.QUANTITY)
    from DM_TRANSFERS
    inner join DM_DOC on DM_DOC.DM_DOC_ID = DM_TRANSFERS.DM_DOC_ID
   where DM_TRANSFERS.DM_LOTS_ID = @lots_id
     and DM_DOC.ACCEPT_DATE >= @date
     and DM_DOC.DM_DOC_TYPE_ID = 8
     and DM_DOC.DM_WAREHOUSES_ID = @wh_id
     and DM_TRANSFERS.IS_ACPT_RETAIL = 1
     and DM_TRANSFERS.RETAIL_ITEM_ID > 0
  select @Lack = Sum(DM_TRANSFERS.LACK)
    from DM_TRANSFERS
    inner join DM_DOC on DM_DOC.DM_DOC_ID = DM_TRANSFERS.DM_DOC_ID
   where DM_TRANSFERS.DM_LOTS_ID = @lots_id
     and DM_DOC.ACCEPT_DATE >= @date
     and IsNull(DM_DOC.ACCEPTED, 0) = 1
     and DM_DOC.DM_DOC_TYPE_ID = 3
     and DM_DOC.DM_WAREHOUSES_ID = @wh_id
     and Abs(DM_TRANSFERS.LACK) > 0.0001
  RETURN IsNull(@Income, 0) - IsNull(@Outgo, 0) + IsNull(@MovedIn, 0) - IsNull(@Retail, 0) + IsNull(@RetailItems, 0)
         + IsNull(@Lack, 0)
END
