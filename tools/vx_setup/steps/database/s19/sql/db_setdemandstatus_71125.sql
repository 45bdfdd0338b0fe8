ALTER PROCEDURE [dbo].[SetDemandStatus]
  @DocId int
AS
DECLARE @DemandId int, @Requested float, @Satisfied float,
  @LineQuantity float, @LineMoved float, @SumRequested float, @SumSatisfied float
DECLARE c CURSOR LOCAL FAST_FORWARD FOR
  SELECT G.DM_DEMANDS_ID
  FROM DM_TRANSFERS T, DM_DEM_GOODS G
  WHERE T.DM_DOC_ID = @DocId AND T.DM_DEM_GOODS_ID = G.DM_DEM_GOODS_ID
  GROUP BY G.DM_DEMANDS_ID
OPEN c
FETCH NEXT FROM c INTO @DemandId
WHILE @@FETCH_STATUS = 0
BEGIN
  SELECT @Requested = IsNull(SUM(QUANTITY * IsNull(MEASURE_FACTOR, 0)), 0) FROM DM_DEM_GOODS WHERE DM_DEMANDS_ID = @DemandId
  SELECT @Satisfied = IsNull(SUM(T.QUANTITY * IsNull(T.MEASURE_FACTOR, 0)), 0)
  FROM DM_TRANSFERS T, DM_DEM_GOODS G, DM_DOC D
  WHERE G.DM_DEMANDS_ID = @DemandId AND T.DM_DEM_GOODS_ID = G.DM_DEM_GOODS_ID
    AND D.DM_DOC_ID = T.DM_DOC_ID AND D.ACCEPTED = 1
  IF @Satisfied = 0
    UPDATE DM_DEMANDS SET DEMAND_STATE = 'N' WHERE DM_DEMANDS_ID = @DemandId
  IF @Satisfied > 0
  BEGIN
    UPDATE DM_DEMANDS SET DEMAND_STATE = 'P' WHERE DM_DEMANDS_ID = @DemandId
    /* Every goods line in base units, with its moves or without, up to the first one not covered, whose moves do not count */
    SELECT @SumRequested = 0, @SumSatisfied = 0
    DECLARE g CURSOR LOCAL FAST_FORWARD FOR
      SELECT IsNull(G.QUANTITY * IsNull(G.MEASURE_FACTOR, 0), 0), IsNull(SUM(T.QUANTITY * IsNull(T.MEASURE_FACTOR, 0)), 0)
      FROM DM_DEM_GOODS G
      LEFT OUTER JOIN (SELECT T.DM_DEM_GOODS_ID, T.QUANTITY, T.MEASURE_FACTOR
                       FROM DM_TRANSFERS T
                       INNER JOIN DM_DOC D ON D.DM_DOC_ID = T.DM_DOC_ID AND D.ACCEPTED = 1) T
        ON T.DM_DEM_GOODS_ID = G.DM_DEM_GOODS_ID
      WHERE G.DM_DEMANDS_ID = @DemandId
      GROUP BY G.DM_DEM_GOODS_ID, G.QUANTITY, G.MEASURE_FACTOR
      ORDER BY G.DM_DEM_GOODS_ID
    OPEN g
    FETCH NEXT FROM g INTO @LineQuantity, @LineMoved
    WHILE @@FETCH_STATUS = 0
    BEGIN
      SET @SumRequested = @SumRequested + @LineQuantity
      IF @LineQuantity > @LineMoved
        BREAK
      SET @SumSatisfied = @SumSatisfied + @LineMoved
      FETCH NEXT FROM g INTO @LineQuantity, @LineMoved
    END
    CLOSE g
    DEALLOCATE g
    IF @SumRequested > 0 AND @SumRequested <= @SumSatisfied
      UPDATE DM_DEMANDS SET DEMAND_STATE = 'S' WHERE DM_DEMANDS_ID = @DemandId
  END
  FETCH NEXT FROM c INTO @DemandId
END
CLOSE c
DEALLOCATE c
