CREATE FUNCTION dbo.dmGetLotQuantityOnDateFactory(@lots_id INT, @factory_lots_id INT, @wh_id INT, @date DATETIME)
RETURNS FLOAT
AS
BEGIN
  declare @Result float, @FactoryCnt float, @ComponentCnt float, @Factor float, @FactoryTransfersId int
  -- the lot's stock at the warehouse on the date
  set @Result = dbo.dmGetCurrentLotQuantity(@lots_id, @wh_id) - dbo.dmGetLotTransfers(@lots_id, @wh_id, @date)
  if IsNull(@factory_lots_id, 0) > 0
  begin
    -- a component counts by its share of the produced lot's stock
    select @FactoryCnt = t.QUANTITY * t.MEASURE_FACTOR, @FactoryTransfersId = t.DM_TRANSFERS_ID
      from DM_TRANSFERS t
      inner join DM_DOC d on d.DM_DOC_ID = t.DM_DOC_ID
     where t.DM_LOTS_ID = @factory_lots_id
       and d.DM_DOC_TYPE_ID = 12
    select @ComponentCnt = t.QUANTITY * t.MEASURE_FACTOR
      from DM_TRANSFERS t
      inner join DM_DOC d on d.DM_DOC_ID = t.DM_DOC_ID
     where t.DM_LOTS_ID = @lots_id
       and t.DM_FACTORING_TRANSFERS_ID = @FactoryTransfersId
       and d.DM_DOC_TYPE_ID = 13
    if IsNull(@FactoryCnt, 0) = 0 or IsNull(@ComponentCnt, 0) = 0
      set @Factor = 0
    else
      set @Factor = @ComponentCnt / @FactoryCnt
    set @Result = (dbo.dmGetCurrentLotQuantity(@factory_lots_id, @wh_id) -
                   dbo.dmGetLotTransfers(@factory_lots_id, @wh_id, @date)) * @Factor
  end
  if @Result < 0
    set @Result = 0
  RETURN @Result
END
