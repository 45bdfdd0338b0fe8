CREATE PROCEDURE [dbo].[SetDemandStatusByDemId]
  @DemId int
AS
BEGIN
  SET NOCOUNT ON
  declare @AltAccepted int, @SatisfQnty float, @DemGoodsId int, @DemQnty float, @DelivQnty float

  -- unconfirmed documents count when the reserve takes them as expense
  if exists(select * from FM_PARAMS where PRM_NAME = 'USE_UNCONFIRMED_EXPENSE_AS_RES' and PRM_VALUE = '1')
    set @AltAccepted = 0
  else
    set @AltAccepted = 1

  -- what the documents delivered for the whole demand
  select @SatisfQnty = isnull(sum(T.QUANTITY * T.MEASURE_FACTOR), 0)
    from DM_TRANSFERS T
    join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
    join DM_DEM_GOODS DG on DG.DM_DEM_GOODS_ID = T.DM_DEM_GOODS_ID
   where DG.DM_DEMANDS_ID = @DemId
     and (D.ACCEPTED = 1 or D.ACCEPTED = @AltAccepted)

  if @SatisfQnty = 0
    update DM_DEMANDS set DEMAND_STATE = 'N' where DM_DEMANDS_ID = @DemId

  if @SatisfQnty > 0
  begin
    update DM_DEMANDS set DEMAND_STATE = 'S' where DM_DEMANDS_ID = @DemId

    -- partly satisfied as soon as one line got less than it asked for
    declare DemGoodsCursor cursor local fast_forward for
      select DG.DM_DEM_GOODS_ID, SUM(ISNULL(DG.QUANTITY * DG.MEASURE_FACTOR, 0))
        from DM_DEM_GOODS DG
       where DG.DM_DEMANDS_ID = @DemId
       group by DG.DM_DEM_GOODS_ID

    open DemGoodsCursor
    fetch next from DemGoodsCursor into @DemGoodsId, @DemQnty
    while @@FETCH_STATUS = 0
    begin
      select @DelivQnty = isnull(sum(T.QUANTITY * T.MEASURE_FACTOR), 0)
        from DM_TRANSFERS T
        join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
       where T.DM_DEM_GOODS_ID = @DemGoodsId
         and (D.ACCEPTED = 1 or D.ACCEPTED = @AltAccepted)

      if @DemQnty > @DelivQnty
      begin
        update DM_DEMANDS set DEMAND_STATE = 'P' where DM_DEMANDS_ID = @DemId
        break
      end

      fetch next from DemGoodsCursor into @DemGoodsId, @DemQnty
    end
    close DemGoodsCursor
    deallocate DemGoodsCursor
  end
END
