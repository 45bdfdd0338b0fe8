ALTER PROCEDURE [dbo].[SetDemandStatusByDemId]
  @DemId int
AS
BEGIN
  SET NOCOUNT ON
  declare @SatisfQnty float, @DemGoodsId int, @DemQnty float, @DelivQnty float,
    @StateCount int, @State varchar(1)

  -- what verified or accepted receipts and moves delivered for the whole demand
  select @SatisfQnty = isnull(sum(T.QUANTITY * T.MEASURE_FACTOR), 0)
    from DM_TRANSFERS T
    join DM_DOC D on D.DM_DOC_ID = T.DM_DOC_ID
    join DM_DEM_GOODS DG on DG.DM_DEM_GOODS_ID = T.DM_DEM_GOODS_ID
   where DG.DM_DEMANDS_ID = @DemId
     and (D.VERIFIED = 1 or D.ACCEPTED = 1)
     and D.DM_DOC_TYPE_ID in (1, 4)

  if @SatisfQnty = 0
  begin
    update DM_DEM_GOODS set DEM_GOOD_STATE = 'N' where DM_DEMANDS_ID = @DemId
    update DM_DEMANDS set DEMAND_STATE = 'N' where DM_DEMANDS_ID = @DemId
  end
  else
  begin
    -- the state of every line by what it got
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
         and (D.VERIFIED = 1 or D.ACCEPTED = 1)
         and D.DM_DOC_TYPE_ID in (1, 4)

      update DM_DEM_GOODS
         set DEM_GOOD_STATE = case when @DelivQnty >= @DemQnty then 'S'
                                   when @DelivQnty = 0 then 'N'
                                   else 'P' end
       where DM_DEM_GOODS_ID = @DemGoodsId

      fetch next from DemGoodsCursor into @DemGoodsId, @DemQnty
    end
    close DemGoodsCursor
    deallocate DemGoodsCursor

    -- one state of all lines is the demand's, different ones make it partly satisfied
    select @StateCount = count(distinct ISNULL(DEM_GOOD_STATE, 'N')), @State = max(ISNULL(DEM_GOOD_STATE, 'N'))
      from DM_DEM_GOODS
     where DM_DEMANDS_ID = @DemId

    update DM_DEMANDS
       set DEMAND_STATE = case when @StateCount = 0 then 'S'
                               when @StateCount = 1 then @State
                               else 'P' end
     where DM_DEMANDS_ID = @DemId
  end
END
