ALTER PROCEDURE [dbo].[SetDemandStatusByDemId]
  @DemId int
AS
BEGIN
  SET NOCOUNT ON
  declare @DemGoodsId int, @DemQnty float, @DelivQnty float,
    @cntDg int, @cntDgN int, @cntDgS int

  -- the state of every line by what verified or accepted receipts and moves delivered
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

  -- not satisfied while no line got anything or was settled by hand, satisfied
  -- when every line is satisfied or settled by hand, partly otherwise
  select @cntDg = count(*),
         @cntDgN = sum(case when ISNULL(DEM_GOOD_STATE, 'N') = 'N' and ISNULL(DEM_GOOD_USER_STATE, 0) = 0
                            then 1 else 0 end),
         @cntDgS = sum(case when DEM_GOOD_STATE = 'S' or ISNULL(DEM_GOOD_USER_STATE, 0) <> 0
                            then 1 else 0 end)
    from DM_DEM_GOODS
   where DM_DEMANDS_ID = @DemId

  update DM_DEMANDS
     set DEMAND_STATE = case when @cntDg = isnull(@cntDgN, 0) then 'N'
                             when @cntDg = isnull(@cntDgS, 0) then 'S'
                             else 'P' end
   where DM_DEMANDS_ID = @DemId
END
